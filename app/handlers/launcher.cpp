// The main window's editor setting: Editor1Click.
#include "app/tf_gebuhr.h"
#include "launcher/widgets/optionsdlg.h"
#include "platform/widgets/messageboxes.h"

void TF_Gebuhr::Editor1Click() {
    createDialogs();
    if (sv_.boxes->execDialog(OptionsDlg) == QDialog::Accepted)
        st_.EditorProgram = OptionsDlg->editorProgram();
}
