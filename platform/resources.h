// Resources by number: dialog templates registered by the program, and binary
// resources (PNG pictures, the icon) compiled into the executable.
#pragma once

#include "platform/types.h"

#include <cstddef>
#include <span>

struct ModuleImpl;
using HINSTANCE = ModuleImpl*;
using HMODULE = ModuleImpl*;
struct ResourceImpl;
using HRSRC = ResourceImpl*;
using HRESDATA = const ResourceImpl*;

inline const char16_t* MAKEINTRESOURCE(UINT id) {
    return reinterpret_cast<const char16_t*>(std::uintptr_t(id));
}

// Finds a resource of a numbered name (MAKEINTRESOURCE) and a type name such as u"PNG".
HRSRC FindResource(HMODULE module, const char16_t* name, const char16_t* type);
HRESDATA LoadResource(HMODULE module, HRSRC resource);
const void* LockResource(HRESDATA data);
DWORD SizeofResource(HMODULE module, HRSRC resource);
HINSTANCE AfxGetResourceHandle();
HINSTANCE AfxGetInstanceHandle();

enum class ControlKind { PushButton, ActiveX };

// Positions and sizes in dialog units.
struct DialogControlTemplate {
    UINT id;
    ControlKind kind;
    const char16_t* text;
    const char* classId; // ActiveX controls only
    short x, y, cx, cy;
    DWORD style;
};

struct DialogTemplate {
    UINT id;
    short cx, cy;
    const char16_t* caption;
    DWORD style;
    DWORD exStyle;
    const char16_t* font;
    WORD pointSize;
    std::span<const DialogControlTemplate> controls;
};

// The program registers its templates once, from a static object of its resources.
void RegisterDialogTemplates(std::span<const DialogTemplate> templates);
const DialogTemplate* FindDialogTemplate(UINT id);

// Dialog units of the 8 pt dialog font: 6 x 13 pixels per 4 x 8 units.
constexpr int DialogUnitsToPixelsX(int units) {
    return (units * 6 + 2) / 4;
}
constexpr int DialogUnitsToPixelsY(int units) {
    return (units * 13 + 4) / 8;
}
