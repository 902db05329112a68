#pragma once

#include <cstdint>

// Messages, notifications and commands that dialogs handle, with the
// framework's names and values.
inline constexpr unsigned WM_PAINT = 0x000F;
inline constexpr unsigned WM_QUERYDRAGICON = 0x0037;
inline constexpr unsigned WM_COMMAND = 0x0111;
inline constexpr unsigned WM_SYSCOMMAND = 0x0112;
inline constexpr unsigned WM_DROPFILES = 0x0233;

// Notification codes of WM_COMMAND.
inline constexpr unsigned BN_CLICKED = 0;
inline constexpr unsigned EN_KILLFOCUS = 0x0200;
// Sent only for the user's own choices in a combo box: an item chosen from
// its list (or by the arrow keys), a text typed into its field.
inline constexpr unsigned CBN_SELCHANGE = 1;
inline constexpr unsigned CBN_EDITCHANGE = 5;

// System commands (WM_SYSCOMMAND ids).
inline constexpr unsigned SC_CLOSE = 0xF060;

// Check states (BM_SETCHECK / BM_GETCHECK).
inline constexpr int BST_UNCHECKED = 0;
inline constexpr int BST_CHECKED = 1;

// Combo box selection result without a selected item.
inline constexpr int CB_ERR = -1;

// Menu item flags.
inline constexpr unsigned MF_STRING = 0x0000;
inline constexpr unsigned MF_SEPARATOR = 0x0800;

using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;
