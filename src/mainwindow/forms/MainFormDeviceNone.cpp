// The window's start and close steps of the device side, for the window without its device side:
// there is nothing to hide, restore or store yet. The device side's own implementation replaces
// this file.

#include "mainwindow/forms/MainForm.h"

namespace quenlix {

void TMainFrm::HideDeviceDetails() {}
void TMainFrm::ApplyDeviceType() {}
void TMainFrm::SaveInterfaceFields() {}

}  // namespace quenlix
