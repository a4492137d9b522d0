// The script block that lets a reader toggle hidden text.
#include <cstdio>
#include <string>

#include "export/macros/process.h"
#include "export/macros/strip.h"
#include "export/templates/output.h"

namespace outfitter {

namespace {

// The script stops where the opacity number belongs; rqxWriteToggleScript writes the number and
// then kScriptEnd. SetOpacity limits its value to 0 to 100 and raises only the filter value to at
// least 1, so 0 gives opacity 0 but alpha(opacity=1).
const char kScript[] =
    "<SCRIPT TYPE=\"text/javascript\">\n"
    "<!--\n"
    "var ShowingVisible = true;\n"
    "function toggle() {\n"
    "  if (ShowingVisible) showInvisible(); else showVisible();\n"
    "  ShowingVisible = !ShowingVisible;\n"
    "}\n"
    "function SetOpacity(elem, opacityAsInt) {\n"
    "  var opacityAsDecimal = opacityAsInt;\n"
    "  if (opacityAsInt > 100) opacityAsInt = opacityAsDecimal = 100;\n"
    "  else if (opacityAsInt < 0) opacityAsInt = opacityAsDecimal = 0;\n"
    "  opacityAsDecimal /= 100;\n"
    "  if (opacityAsInt < 1) opacityAsInt = 1;\n"
    "  elem.style.opacity = opacityAsDecimal;\n"
    "  elem.style.filter = \"alpha(opacity=\" + opacityAsInt + \")\";\n"
    "}\n"
    "function showInvisible() {\n"
    "  var divs = document.getElementsByTagName(\"DIV\");\n"
    "  for (var i = 0; i < divs.length; i++) {\n"
    "    if (divs[i].getAttribute(\"name\") == 'Invisible') SetOpacity(divs[i], 100);\n"
    "    else SetOpacity(divs[i], 0);\n"
    "  }\n"
    "}\n"
    "function showVisible() {\n"
    "  var divs = document.getElementsByTagName(\"DIV\");\n"
    "  for (var i = 0; i < divs.length; i++) {\n"
    "    if (divs[i].getAttribute(\"name\") == 'Invisible') SetOpacity(divs[i], ";
const char kScriptEnd[] =
    ");\n"
    "    else SetOpacity(divs[i], 100);\n"
    "  }\n"
    "}\n"
    "//-->\n"
    "</SCRIPT>\n";

}  // namespace

// Needs both the flag and a label, since the label is the only text on the button.
bool toggleWanted(ExportContext* c) { return c->pServices->bHiddenTextShown && c->pServices->szToggleLabel[0]; }

uint32_t rqxWriteToggleScript(ExportContext* c, uint32_t* error) {
    tag_TPZAPIServices* g = c->pServices;
    std::string label;
    // strnlen stops at the end of the field, so a label that fills it without a terminator is not
    // read past its end.
    appendEscaped(&label, g->szToggleLabel, strnlen(g->szToggleLabel, sizeof g->szToggleLabel));
    std::string button = "<INPUT TYPE=\"button\" ID=\"toggle\" VALUE=\"" + label +
                         "\" style=\"opacity:.50;filter:alpha(opacity=50); position:fixed;top:10px; right:5px; "
                         "z-index:1\" onClick=\"toggle()\">\n";
    // An int32_t takes at most 11 characters with its sign, so the number and its terminator fit.
    char num[16];
    int n = snprintf(num, sizeof num, "%d", int32_t(g->nOpacity));
    // The order of the writes forms the script, and the first failure skips the rest; what was
    // already written stays in the output. The sizeof - 1 leaves out the terminating null.
    if (!writeOut(c, button.data(), button.size()) || !writeOut(c, kScript, sizeof kScript - 1) ||
        !writeOut(c, num, size_t(n)) || !writeOut(c, kScriptEnd, sizeof kScriptEnd - 1)) {
        *error = kErrInternal;
        return 0;
    }
    return 1;
}

}  // namespace outfitter
