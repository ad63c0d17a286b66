// The message with which windows hide, show and minimize the launcher's back window.
#pragma once

#include "platform/types.h"

constexpr UINT WM_BACKSWITCH = WM_USER + 1;
constexpr WPARAM BACKSWITCH_HIDE = 0;
constexpr WPARAM BACKSWITCH_SHOW = 1;
constexpr WPARAM BACKSWITCH_MINIMIZE = 2;
