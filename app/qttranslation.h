#pragma once

class QCoreApplication;

// Qt's own texts (the file dialogs, an edit field's context menu) in German, like the
// program's, from the translations Qt is installed with.
void loadQtTranslation(QCoreApplication& app);
