// The graphics and text state a page starts from.
#pragma once

struct PDFContext;

// Gives the graphics and text state the values every page starts with,
// whatever the previous page left: identity CTM and text matrix, no path,
// line width 1, solid lines, black fill and stroke, and the default text
// parameters. The text attributes in force keep their font and size (they
// are queued again at the page's start) but take the page's default fill
// colour, so that the queued attributes agree with the state. The clip and
// the saved states are reset by the page's start objects and its set-up.
void PDFResetPageState(PDFContext* ctx);
