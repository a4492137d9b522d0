// The chart layout engine's operations, by the file that holds them. Every
// routine takes the plot context first and returns non-zero for success.
// The entry point and the named operations are exported as plain C symbols.
#pragma once
#include <cstdint>

#include "common/gf_services.h"
#include "common/graph_records.h"

#define PLOTSMITH_API extern "C" __attribute__((visibility("default")))

// A plot point: two i32 in plot units.
struct GraphPoint {
    int32_t x;
    int32_t y;
};

// The view direction and world sizes of the coordinate pass.
struct GraphFrame {
    double dirX, dirY, dirZ;
    double sizeX, sizeY, sizeZ;
};

// ---- plot_context.cpp -------------------------------------------------------
PLOTSMITH_API GraphPlot* createGraphPlot(GraphHost* host, GraphChartRecord* chart, int* ok);
PLOTSMITH_API int GraphPlotGetExtent(GraphPlot* plot, uint64_t which, GraphViewRect* out);
PLOTSMITH_API int GraphPlotDefineView(GraphPlot* plot, const GraphViewRect* view);
PLOTSMITH_API _GFTPobject* GraphPlotProcess(GraphPlot* plot);
PLOTSMITH_API void GraphPlotDestroy(GraphPlot* plot);
PLOTSMITH_API void ErrorLog();

// ---- axis_scaling.cpp -------------------------------------------------------
PLOTSMITH_API double GetNiceNumber(double x);
PLOTSMITH_API int GetRoundedFraction(double v);
PLOTSMITH_API int CheckPercentChart(GraphPlot* plot);
PLOTSMITH_API int CheckStackedChart(GraphPlot* plot);
PLOTSMITH_API int SetNonDataAxisValue(GraphPlot* plot);
PLOTSMITH_API int SetDataAxisValue(GraphPlot* plot);
PLOTSMITH_API int SetBoundData(GraphPlot* plot, int axis, double max, double min);
PLOTSMITH_API void SetInterval(GraphPlot* plot, int axis, double* major, double* minor, double max, double min);
PLOTSMITH_API int CalculateBoundValue(GraphPlot* plot, int axis);
PLOTSMITH_API void CalculateStackedMaxMin(GraphPlot* plot, int axis, int kind, double* max, double* min);
// The governing grouping: that of the first series' kind (0 for other kinds).
uint32_t governingGrouping(const GraphChartRecord* chart);

// ---- value_format.cpp -------------------------------------------------------
PLOTSMITH_API int FormatValue(char* buffer, int n, double value);
PLOTSMITH_API int GetFormatValue(GraphPlot* plot, int axis, char* buffer, int index);
PLOTSMITH_API double GetDataLabelInterval(GraphPlot* plot, int axis);
// Nearest integer, halves away from zero, saturating; not-a-number gives 0.
int32_t nearestInt(double v);
// Integer part toward zero, saturating; not-a-number gives 0.
int32_t truncInt(double v);

// ---- text_lists.cpp: text object lists for labels and titles ---------------
// A copy of a host name or title list, prepared for measuring; null on failure.
_GFTPobjList* copyNameList(GraphPlot* plot, _GFTPobjList* names);
// A new label list: text start, the axis's label font, the text, text end.
_GFTPobjList* newLabelList(GraphPlot* plot, int axis, const char* text);
// Measures a list through the host; false when it cannot be measured.
bool measureList(GraphPlot* plot, _GFTPobjList* list, int* width, int* height);
// Moves every object of the list to the end of the plot list; false on failure
// (the list is freed then too).
bool moveToPlotList(GraphPlot* plot, _GFTPobjList** list);
void freeList(GraphPlot* plot, _GFTPobjList** list);

// ---- layout.cpp ---------------------------------------------------------------
PLOTSMITH_API int rqgDefineView(GraphPlot* plot, const GraphViewRect* view);
PLOTSMITH_API int SetPlotFlags(GraphPlot* plot);
PLOTSMITH_API int SetPlotSize(GraphPlot* plot, const GraphViewRect* view);
PLOTSMITH_API _GFTPobjList* CreateTitleTextList(GraphPlot* plot, int axis);
PLOTSMITH_API _GFTPobjList* CreateLabelTextList(GraphPlot* plot, int axis, int kind, int index);
PLOTSMITH_API void GetMaxTextSize(GraphPlot* plot, int axis, int kind, int* width, int* height);
PLOTSMITH_API void GetTextBoxSize(GraphPlot* plot, _GFTPobjList* list, int* width, int* height);
PLOTSMITH_API int GetViewAngle(GraphPlot* plot, int which);
PLOTSMITH_API int GetElevation(GraphPlot* plot);
PLOTSMITH_API int GetRotation(GraphPlot* plot);
PLOTSMITH_API int GetViewDistance(GraphPlot* plot);
int foldAngle(int32_t a);

// ---- labels.cpp -------------------------------------------------------------
PLOTSMITH_API int CreateLabel(GraphPlot* plot, int kind, const GraphPoint* position, int axis, int index, int side,
                              GraphPoint* low, GraphPoint* high, int secondRow, double angle);
PLOTSMITH_API int PositionLabel(GraphPlot* plot, _GFTPobject* textStart, const GraphPoint* position, int side,
                                GraphPoint* low, GraphPoint* high, int w, int h, int axis, int secondRow,
                                double angle);
PLOTSMITH_API int GetAdjustment(GraphPlot* plot, int w, int h, int* dx, int* dy, double angle);
PLOTSMITH_API int CreateAxisTitle(GraphPlot* plot, int axis, const GraphPoint* middle, const GraphPoint* corner);
// The label step of an axis: labelSkip + 1, with a skip below -1 taken as -1.
int64_t labelStep(const GraphAxisRecord& axis);

// ---- coordinates.cpp --------------------------------------------------------
PLOTSMITH_API int rqgProcessCoordinates(GraphPlot* plot);
PLOTSMITH_API int CreateCoord(GraphPlot* plot, const GraphFrame* frame);
PLOTSMITH_API int ProcessGridLine(GraphPlot* plot, const GraphFrame* frame, int axis, int kind, const void* line,
                                  double interval);
PLOTSMITH_API int CreateGridLine(GraphPlot* plot, int count, int direction, Graph3DPointList* shape,
                                 GraphPointFormat* format, int kind, double step, double depth);
PLOTSMITH_API int CreateInterceptAxis(GraphPlot* plot, const GraphFrame* frame, int axis, int kind);
PLOTSMITH_API int AddToCoordObjList(GraphPlot* plot, _GFTPobject* obj);
PLOTSMITH_API int AddNameListToCoordObjList(GraphPlot* plot, _GFTPobjList* list);
PLOTSMITH_API void SetPtsList(Graph3DPointList* shape, int direction, double delta);
GraphFrame makeFrame(const GraphPlot* plot);
// Bars are horizontal when series stand on value axis 0 (never in XY charts):
// the value axis runs along world x and the categories along y.
bool horizontalBars(const GraphPlot* plot);
bool isFlat(const GraphFrame& f);
// A line format for the world: edge style, width and colour, edge mix mode 1.
GraphPointFormat lineFormat(uint32_t style, uint32_t width, _GFTPcolor colour);
// The count of lines or ticks along a length: the nearest number of steps,
// or with whole the steps that fit whole; capped so that no axis gets more
// than one per plot unit of its length.
int32_t lineCount(const GraphPlot* plot, double length, double step, bool minusOne, bool whole);
bool stockWithVolume(const GraphPlot* plot);

// ---- axes.cpp ---------------------------------------------------------------
PLOTSMITH_API int ProcessAxis(GraphPlot* plot, const GraphFrame* frame, int axis, int kind);
PLOTSMITH_API _GFTPobject* CreateTickMarkLine(GraphPlot* plot, const GraphPoint* point, int type, int side);
PLOTSMITH_API int PositionTickMark(GraphPlot* plot, int direction, double point[3], int32_t out[2], double delta);

// ---- series_data.cpp --------------------------------------------------------
PLOTSMITH_API double GetDataValue(GraphPlot* plot, int series, int category, int grouping, double* base);
PLOTSMITH_API double GetStackedData(GraphPlot* plot, int series, int category, int axis, int kind);
PLOTSMITH_API double GetCategorySum(GraphPlot* plot, int axis, int category, int kind, int signFree,
                                    double reference);
PLOTSMITH_API double GetGivenDataValue(GraphPlot* plot, int series, double value);
PLOTSMITH_API double GetScatterDataValue(GraphPlot* plot, int axis, int series, int index);
PLOTSMITH_API int getStackedChartBottomPts(GraphPlot* plot, int series, int category, int horizontal,
                                           double depthOffset);
PLOTSMITH_API int getStackedChartTopPts(GraphPlot* plot, int category, int horizontal, double x0, double y0,
                                        double z0, double dx, double dy, double dz);
PLOTSMITH_API void freeStackedChartData(GraphPlot* plot);
// A series' value at a category: 0 when missing, outside its values or not finite.
double seriesValue(const GraphChartRecord* chart, int series, int category);
void freeDataCache(GraphPlot* plot);
// The value of a point on its own axis lies inside the axis range: a finite
// number, on a logarithmic axis a positive one. Points outside are left out
// of lines and scatter series (the gap a missing value makes).
bool valueOnAxis(GraphPlot* plot, int series, int category);
// The series holds a value at the category that is not a finite number
// (infinite or not a number): its point is left out.
bool notFinite(const GraphChartRecord* chart, int series, int category);
// The room (plot units) from a plot point to the nearest edge of the view;
// 0 for a point outside it.
double roomInView(const GraphPlot* plot, int32_t x, int32_t y);
// A marker format no larger than the room the plot leaves around a point at
// its edge (markers are centred on their points); false when none fits.
bool fitMarker(const GraphPlot* plot, GraphMarkerFormat* marker, bool categoryCentred);

// ---- bars.cpp ---------------------------------------------------------------
PLOTSMITH_API int rqgProcessPlot(GraphPlot* plot);
PLOTSMITH_API int ProcessBarXYSeries(GraphPlot* plot, int series, int category, int barSeriesCount, int barSlot,
                                     double depthOffset);
PLOTSMITH_API int ProcessBarPyramid(GraphPlot* plot, GraphPointFormat* format, int horizontal, int stacked,
                                    int series, int category, double x0, double y0, double z0, double dx, double dy,
                                    double dz);
PLOTSMITH_API int ProcessBarCone(GraphPlot* plot, GraphPointFormat* format, int horizontal, int stacked, int series,
                                 int category, double x0, double y0, double z0, double dx, double dy, double dz);
PLOTSMITH_API int GetNumOfCategoryStep(GraphPlot* plot);
// The depth of the rows the dispatcher draws the series in: areas, then bars,
// then lines, each group behind the one before (3-D charts).
double dispatchedDepth(const GraphPlot* plot);
// The box of a stacked bar along the category direction and in depth (the
// stack of axis-3 series beside the other); false when the widths leave no
// room (a denominator of zero or less).
bool stackedBarBox(GraphPlot* plot, int series, int category, double depthOffset, double* L, double* W, double* Z,
                   double* D);
// The host's point format of one point (cleared first); false when the host refuses.
bool pointFormat(GraphPlot* plot, int series, int category, GraphPointFormat* out);
// A world point list of n points; null when the world cannot make one.
Graph3DPointList* newPoints(GraphPlot* plot, int32_t n);
void freePoints(GraphPlot* plot, Graph3DPointList* list);
// Holds a series shape's points inside the world's extents (the part of a
// 3-D shape swept through depth included), so that what the world projects
// stays on the plot area: series whose direction the layout does not follow
// (areas or columns beside horizontal bars) or values past an axis end.
void holdToWorld(const GraphPlot* plot, Graph3DPointList* list, double depth);
// The depth a shape is swept through, held to the world's depth: a bar
// deeper than its depth row (a negative overlap in 3-D) stops at the world's
// back instead of reaching past the plot area.
double heldDepth(const GraphPlot* plot, double depth);

// ---- areas_lines.cpp --------------------------------------------------------
PLOTSMITH_API int ProcessAreaSeries(GraphPlot* plot, int series, int count, int position, double depthOffset);
PLOTSMITH_API int ProcessLineSeries(GraphPlot* plot, int series, double depthOffset);

// ---- scatter_bubble.cpp -----------------------------------------------------
PLOTSMITH_API int ProcessScatterChart(GraphPlot* plot);
PLOTSMITH_API int ProcessBubbleChart(GraphPlot* plot);
PLOTSMITH_API int ProcessNewBubbleChart(GraphPlot* plot);

// ---- stock.cpp --------------------------------------------------------------
PLOTSMITH_API int ProcessStockChart(GraphPlot* plot);
