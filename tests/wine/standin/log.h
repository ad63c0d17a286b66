// The stand-in's record of what its host did to it: one event a line, in the file that
// VEILPANE_STANDIN_LOG names (nothing without it). Each line starts with the number of
// the control it is about, so that two browsers in one process can be told apart.
#pragma once

#include <string>

namespace standin {

// Appends "<control> <event>" and lets go of the file, so that a killed host loses none.
void Log(int control, const char* format, ...) __attribute__((format(printf, 2, 3)));

std::string Utf8(const std::wstring& text);

} // namespace standin
