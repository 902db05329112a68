#pragma once

// Installs Qt's own Japanese texts (standard buttons of message boxes, file
// choosers) and, over them, the few texts that Qt's Japanese catalogue
// lacks (the file types of a chooser: "Folder", "File", ...). Once, after
// the application object is made.
void InstallQtTranslations();
