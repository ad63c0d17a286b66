// Resource, dialog and control numbers.
#pragma once

constexpr unsigned IDI_APP_ICON = 128;
constexpr unsigned IDD_FORE = 129;
constexpr unsigned IDD_BACK = 130;
constexpr unsigned IDR_PNG_BACKGROUND = 133;
constexpr unsigned IDD_GAME = 145;
constexpr unsigned IDR_PNG_MINIMIZE = 161;
constexpr unsigned IDR_PNG_CLOSE = 162;

constexpr unsigned IDC_BTN_CLOSE = 1002;
constexpr unsigned IDC_BTN_MINIMIZE = 1003;
constexpr unsigned IDC_EXPLORER_LOGIN = 1028;
constexpr unsigned IDC_EXPLORER_GAME = 1032;

// The class of the hosted browser control.
constexpr const char* CLSID_WebBrowser = "{8856F961-340A-11D0-A96B-00C04FD705A2}";
