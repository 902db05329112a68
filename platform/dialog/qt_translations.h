#pragma once

class QTranslator;

// Loads Qt's own Japanese texts (standard buttons of message boxes and file
// choosers); false when they are not installed.
bool LoadQtTranslations(QTranslator& translator);
