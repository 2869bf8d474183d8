#pragma once
// Installs the program's message-box handler: a QMessageBox, or, when the environment names a
// record file (ORVELLO_MESSAGE_LOG, set by the tests), one line per message appended to it and
// the default answer given, so that no modal box ever blocks an automated run.
void InstallMessageBoxes();
