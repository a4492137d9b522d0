// The records a host and the chart layout engine exchange: the host object,
// the chart description (chart, axes, series, categories), the formats the
// host fills, the 3-D world's interface and the plot context.
//
// Layout. Every record is a plain C struct in the byte layout the x86-64 C ABI
// gives the fields below (natural alignment, no packing). The engine reads the
// fields named here, in this order; the reserved fields stand for host data
// between them that the engine never reads. Two writes go back to the host:
// the define-view operation stores the view in GraphChartRecord::viewRect, and
// label measuring replaces a user minimum of 0 or less by 0.001.
//
// Units. Plot units are the host's (twips for filterhost), y growing upward.
// World units are the 3-D world's: every category is 100 units wide in flat
// layouts, and for XY charts world units equal plot units.
#pragma once
#include <cstddef>
#include <cstdint>

#include "common/gf_objects.h"

extern "C" {

struct _GFTPgfifServices;
struct GraphChartRecord;

// Six i32: square flag (1 makes the plot area square), a word the engine does
// not read, x, y, width, height.
struct GraphViewRect {
    int32_t square;
    int32_t reserved;
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;
};

// The payload of a line-attribute object: style, width, colour, mix mode and
// seven further words (44 bytes).
typedef GFlineAttPayload GraphLineAttr;

// The payload of a filled-area attribute object (344 bytes): the edge block
// (style, width, colour, fourth word) and the fill fields of GFfillAttPayload,
// then host words the object's payload does not carry.
struct GraphPointFormat {
    GFfillAttPayload fill;
    uint32_t aHost[2];
};

// The host's marker record (352 bytes), handed to the world with polylines.
// filterhost fills kind 1 (square) and the size in plot units.
struct GraphMarkerFormat {
    uint32_t nKind;       // 0 none, 1 square
    uint32_t nSize;       // edge length in plot units
    _GFTPcolor fillColor;
    _GFTPcolor edgeColor;
    uint8_t aHost[336];
};

struct GraphAxisRecord {
    uint32_t scaleType;        // 0 linear, 1 logarithmic, 2 percent
    uint32_t reversed;         // 1 runs from the maximum to the minimum
    double userMin;
    uint32_t userMinSet;
    double userMax;
    uint32_t userMaxSet;
    double crossValue;         // where the other axis crosses this one
    uint32_t crossSet;
    uint32_t lineStyle;
    uint32_t lineWidth;
    _GFTPcolor lineColour;
    uint32_t aHost1[2];
    GraphPointFormat wallFormat;  // axis 0 side wall, 1 floor, 2 back wall
    uint32_t aHost2[2];
    double majorUnit;          // 0: automatic
    uint32_t majorTickType;    // 0 none, 1 inside, 2 outside, 3 crossing
    GraphLineAttr majorTickLine;
    GraphLineAttr majorGrid;   // style 0: none
    uint32_t aHost3[2];
    double minorUnit;          // 0: automatic
    uint32_t minorTickType;
    GraphLineAttr minorTickLine;
    GraphLineAttr minorGrid;
    int32_t labelSkip;         // values skipped between two labels
    GFtextCharAttPayload labelFont;  // 26 words
    uint8_t numberFormat[16];  // first word non-zero: the host formats values
    uint32_t labelPosition;    // 0 auto, 1 none, 2 two rows, 3 45 degrees, 4 and 5 90, 6 -90
    uint32_t aHost4[2];
    _GFTPobjList* title;       // null for none
    double dataMin;
    double dataMax;
};

struct GraphSeriesRecord {
    // 0 line, 1 area, 2 bar, 4 X and 5 Y values, 6 and 7 bubble sizes; stock
    // charts: 8 and 9 high and low, 10 open, 11 close, 12 volume.
    uint32_t kind;
    _GFTPobjList* nameList;    // null for none
    uint32_t valueAxis;        // 0 horizontal, 1 vertical, 3 secondary
    int32_t valueCount;
    double* values;            // may be null: all zeros
    double minValue;
};

struct GraphCategoryRecord {
    _GFTPobjList* nameList;    // null for none
    // Stacked extremes per value axis 0 to 3.
    double areaMin[4];
    double areaMax[4];
    double barMin[4];
    double barMax[4];
    double lineMin[4];
    double lineMax[4];
};

struct GraphChartRecord {
    void* textContext;         // first argument of GFtextListExtent
    // 0 flat, 3 flat with depth, 4 3-D, 8 stock, 10 bubbles; 2 and 6: nothing drawn.
    uint32_t chartType;
    GraphViewRect viewRect;    // written by the define-view operation
    uint32_t seriesOrder;
    int32_t rotation;
    int32_t elevation;
    int32_t perspective;
    int32_t depthOption1;
    int32_t depthOption2;
    int32_t depthOption3;
    int32_t axisCount;
    uint32_t volume;
    GraphAxisRecord axes[4];   // 0 horizontal, 1 vertical, 2 depth, 3 secondary value
    int32_t seriesCount;
    GraphSeriesRecord* series;
    int32_t categoryCount;
    GraphCategoryRecord* categories;  // may be null
    uint32_t areaGrouping;     // 0 standard, 1 stacked, 2 percent
    uint32_t aHost1;
    uint32_t barGrouping;
    int32_t overlap;           // percent
    int32_t gapWidth;          // percent of a bar width
    uint32_t barShape;         // 1 cylinder, 2 cone, 4 pyramid, else box
    uint32_t clustered3D;
    uint32_t lineGrouping;
    uint32_t stockOption;      // up-down bars
};

// The host object handed to createGraphPlot: pointer-sized fields.
struct GraphHost {
    _GFTPgfifServices* services;   // 0
    void* aHost1[3];
    int (*GetPointFormat)(GraphHost* host, GraphChartRecord* chart, int series, int category,
                          GraphPointFormat* out);  // 4
    int (*GetMarkerFormat)(GraphHost* host, GraphChartRecord* chart, int series, int category,
                           GraphMarkerFormat* out);  // 5
    void* aHost2[4];
    void (*FormatAxisValue)(GraphHost* host, const uint8_t* numberFormat, char* buffer, int size,
                            double value);  // 10
};

// ---- the 3-D world ----------------------------------------------------------

struct Graph3DPoint {
    double x;
    double y;
    double z;
};
// A count, then that many points.
struct Graph3DPointList {
    uint32_t nCount;
    Graph3DPoint pts[];
};

// What the world's SetView receives.
struct Graph3DView {
    int32_t rotation;
    int32_t elevation;
    int32_t distance;
    int32_t option1;
    int32_t option2;
    int32_t option3;
    int32_t plotX;
    int32_t plotY;
    int32_t plotWidth;
    int32_t plotHeight;
    double depth;
    double height;
    double width;
};

// The world starts with its twelve operations; each takes the world first.
struct Graph3DWorld {
    int (*AddPrism)(Graph3DWorld* w, const GraphPointFormat* front, const GraphPointFormat* side,
                    const Graph3DPointList* points, int32_t flagA, int32_t flagB, double depth);           // 0
    int (*AddPolyline)(Graph3DWorld* w, const GraphPointFormat* format, const GraphMarkerFormat* marker,
                       const Graph3DPointList* points, double depth);                                      // 1
    _GFTPobject* (*GetNextObject)(Graph3DWorld* w, uint32_t mode);                                         // 2
    int (*SetView)(Graph3DWorld* w, const Graph3DView* view);                                              // 3
    int (*ProjectPoint)(Graph3DWorld* w, const double point[3], int32_t out[2]);                           // 4
    void (*DestroyWorld)(Graph3DWorld* w);                                                                 // 5
    Graph3DPointList* (*CreatePointList)(Graph3DWorld* w, int32_t n);                                      // 6
    int (*FreePointList)(Graph3DWorld* w, Graph3DPointList* points);                                       // 7
    int (*AddCylinder)(Graph3DWorld* w, const GraphPointFormat* front, const GraphPointFormat* side,
                       const Graph3DPointList* face, int32_t horizontal, int32_t notLast, double depth);   // 8
    int (*AddPyramid)(Graph3DWorld* w, const GraphPointFormat* format, const Graph3DPointList* points);    // 9
    int (*AddCone)(Graph3DWorld* w, const GraphPointFormat* format, const Graph3DPointList* points,
                   int32_t horizontal);                                                                    // 10
    int (*AddBubble)(Graph3DWorld* w, const GraphPointFormat* format, const Graph3DPointList* points,
                     int32_t radius);                                                                      // 11
};
typedef Graph3DWorld* (*Graph3DCreateWorld)(_GFTPgfifServices* services, int* ok);

// ---- the plot context -------------------------------------------------------

struct GraphPlot;
typedef int (*GraphPlotGetExtentFn)(GraphPlot* plot, uint64_t which, GraphViewRect* out);
typedef int (*GraphPlotDefineViewFn)(GraphPlot* plot, const GraphViewRect* view);
typedef _GFTPobject* (*GraphPlotProcessFn)(GraphPlot* plot);
typedef void (*GraphPlotDestroyFn)(GraphPlot* plot);
typedef GraphPlot* (*GraphCreatePlotFn)(GraphHost* host, GraphChartRecord* chart, int* ok);

struct GraphLabelSize {
    int32_t height;
    int32_t width;
};

struct GraphDataCache;  // the engine's own sums over the series, built on first use

struct GraphPlot {
    GraphPlotGetExtentFn fpGetExtent;
    GraphPlotDefineViewFn fpDefineView;
    GraphPlotProcessFn fpProcess;
    GraphPlotDestroyFn fpDestroy;
    _GFTPgfifServices* gfif;
    GraphHost* host;
    GraphChartRecord* chart;
    Graph3DCreateWorld fpCreate3Dworld;
    void* hWorldLib;
    Graph3DWorld* world;
    GraphViewRect plotRect;
    double valueLength;
    double depthLength;
    double categoryLength;
    double depthStep;
    double categoryWidth;
    _GFTPobjList* objList;
    uint32_t viewDefined;
    uint32_t plotted;
    uint32_t seriesInDepth;
    int32_t rotation;
    int32_t elevation;
    int32_t horzCount;
    int32_t* horzSeries;
    int32_t vertCount;
    int32_t* vertSeries;
    int32_t secondCount;
    int32_t* secondSeries;
    double primaryMin, primaryMax, primaryMajor, primaryMinor;
    double primaryScale;
    double secondMin, secondMax, secondMajor, secondMinor;
    double secondScale;
    int32_t barCount;
    int32_t* barSeries;
    int32_t lineCount;
    int32_t* lineSeries;
    int32_t areaCount;
    int32_t* areaSeries;
    int32_t xCount;
    int32_t* xSeries;
    int32_t yCount;
    int32_t* ySeries;
    uint32_t xyChart;
    uint32_t hasBubbles;
    int32_t bubbleSeries;
    uint32_t staggered;
    uint32_t worldModeBefore;
    uint32_t worldModeAfterPlot;
    GraphLabelSize primaryLabelSize;
    GraphLabelSize secondLabelSize;
    GraphLabelSize categoryLabelSize;
    GraphLabelSize seriesLabelSize;
    Graph3DPointList** stackBottoms;  // one 4-point list per category
    Graph3DPointList* stackTops;      // one point per category
    double* stackLevels;              // one value per category
    // The engine's own fields after the documented ones.
    int32_t indexCapacity;            // entries of each index array
    GraphDataCache* dataCache;
};

}  // extern "C"

static_assert(sizeof(GraphViewRect) == 24);
static_assert(sizeof(GraphLineAttr) == 44);
static_assert(sizeof(GraphPointFormat) == 344);
static_assert(sizeof(GraphMarkerFormat) == 352);
static_assert(sizeof(GFtextCharAttPayload) == 104);
static_assert(offsetof(Graph3DPointList, pts) == 8);
static_assert(offsetof(GraphHost, GetPointFormat) == 4 * sizeof(void*));
static_assert(offsetof(GraphHost, GetMarkerFormat) == 5 * sizeof(void*));
static_assert(offsetof(GraphHost, FormatAxisValue) == 10 * sizeof(void*));
static_assert(offsetof(Graph3DWorld, AddBubble) == 11 * sizeof(void*));
static_assert(offsetof(GraphPlot, gfif) == 4 * sizeof(void*));
