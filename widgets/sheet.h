#pragma once

class QDialog;

// Sheets are window-modal dialogs over the window (or the sheet) that opens them: opened with
// open(), never exec(), deleted when closed, and drawn in the palette of the content they belong to
// (so a content area forced dark has dark sheets).
namespace Sheet {

// Opens the dialog as a sheet of its parent, centred over the parent's window.
void present(QDialog* dialog);

// Closes every sheet, dialog and open menu of the application at once (when it locks). A sheet
// that refuses to close in its working phase is hidden all the same and held, its work going on:
// reopenHeld() shows it again, with its outcome once the work has ended.
void closeAll();
// Shows the sheets that closeAll() held, over the windows they belong to.
void reopenHeld();

} // namespace Sheet
