// The main window's editor setting: Editor1Click.
#include "app/tf_gebuhr.h"
#include "launcher/widgets/optionsdlg.h"
#include "platform/widgets/messageboxes.h"

void TF_Gebuhr::Editor1Click() {
    createDialogs();
    sv_.boxes->execDialog(OptionsDlg);
}
