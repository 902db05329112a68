#pragma once

// Gives the process a Japanese locale, before the application object is
// made: Qt's file chooser writes dates in the system locale and names file
// types in the default one, and the dialogs are Japanese whatever the
// user's locale. Number parsing is unaffected: the frame rate is read in
// the C locale.
void UseJapaneseLocale();
