#pragma once

#include <QSize>

class QDialog;
class QWidget;

// Sheets are window-modal dialogs over the window (or the sheet) that opens them: opened with
// open(), never exec(), deleted when closed, and drawn in the palette of the content they belong to
// (so a content area forced dark has dark sheets).
namespace Sheet {

// Opens the dialog as a sheet of its parent, centred over the parent's window and again whenever
// its size or that window's changes. A sheet never grows past the room in the window it stands
// over (room()): one whose layout follows its content (QLayout::SetFixedSize) is from then on
// sized here, as high as its content asks up to that room, its scroll areas taking what is
// missing; one sized otherwise is cut down to the room when it may be.
void present(QDialog* dialog);

// The most a sheet of `parent` may take: the inside of the window it stands over (for a sheet
// over a sheet, the window under them all) less a margin on every side. Without a parent, no
// limit.
QSize room(const QWidget* parent);

// Closes every sheet, dialog and open menu of the application at once (when it locks). A sheet
// that refuses to close in its working phase is hidden all the same and held, its work going on:
// reopenHeld() shows it again, with its outcome once the work has ended.
void closeAll();
// Shows the sheets that closeAll() held, over the windows they belong to.
void reopenHeld();

} // namespace Sheet
