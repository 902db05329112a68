#pragma once

// Resource and control ids of the application.
inline constexpr int IDS_ABOUTBOX = 101;
inline constexpr int IDR_MAINFRAME = 128;

// System menu command of the about box.
inline constexpr unsigned IDM_ABOUTBOX = 0x0010;

// Controls of the main dialog.
inline constexpr int IDC_SOURCE_PATH = 1000;
inline constexpr int IDC_BROWSE_SOURCE = 1001;
inline constexpr int IDC_DESTINATION_PATH = 1002;
inline constexpr int IDC_BROWSE_DESTINATION = 1003;
inline constexpr int IDC_FLIP_VERTICAL = 1004;
inline constexpr int IDC_FRAME_RATE = 1005;
// The status area: frame counter, phase, total, "/", type label, type name.
inline constexpr int kStatusFramesDone = 1006;
inline constexpr int kStatusPhase = 1007;
inline constexpr int kStatusTotal = 1008;
inline constexpr int kStatusSeparator = 1009;
inline constexpr int kStatusTypeLabel = 1010;
inline constexpr int kStatusTypeName = 1011;
inline constexpr int IDC_PICTURE_TYPE_CAPTION = 1012;
inline constexpr int IDC_PICTURE_TYPE = 1013;
