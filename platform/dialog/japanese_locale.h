#pragma once

// Gives the process a Japanese locale for messages and dates, before the
// application object is made: Qt's file chooser writes its dates, sizes and
// file types in the system locale, and the dialogs are Japanese whatever
// the user's locale. The other categories stay the user's (LC_ALL, which
// would override all of them, is dropped); the frame rate is read in the C
// locale in any case.
void UseJapaneseLocale();
