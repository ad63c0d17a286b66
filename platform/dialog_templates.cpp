// The dialog templates the program registers, found by number.
#include "platform/resources.h"

#include <vector>

namespace {

std::vector<DialogTemplate> g_templates;

} // namespace

void RegisterDialogTemplates(std::span<const DialogTemplate> templates) {
    g_templates.insert(g_templates.end(), templates.begin(), templates.end());
}

const DialogTemplate* FindDialogTemplate(UINT id) {
    for (const DialogTemplate& t : g_templates) {
        if (t.id == id)
            return &t;
    }
    return nullptr;
}
