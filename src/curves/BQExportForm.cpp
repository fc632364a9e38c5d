/*
 * Shows a listing in a read-only memo and lets it be saved or copied. SetText stores it with
 * single line breaks, and File1Click splits at those same breaks to get the lines it writes. The
 * file question and the error box go through replaceable functions that the constructor fills.
 */
#include "curves/BQExportForm.h"

#include "io/TextFile.h"
#include "widgets/SaveFileDialog.h"

#include <QAction>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace kel {

TBQExportForm::TBQExportForm(QWidget* parent) : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint) {
    setObjectName("BQExportForm");
    setWindowTitle("Export EQ BiQuad Parameters");
    resize(276, 591);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    MainMenu1 = new QMenuBar(this);
    // A plain QWidget has no menu area of its own; the layout keeps room for the bar above the
    // memo.
    layout->setMenuBar(MainMenu1);
    // The actions sit directly on the bar, so one click runs them without opening a menu.
    File1 = MainMenu1->addAction("FileSave");
    File1->setObjectName("File1");
    SelectAll1 = MainMenu1->addAction("Select All");
    SelectAll1->setObjectName("SelectAll1");
    Copy1 = MainMenu1->addAction("CopyToClipboard");
    Copy1->setObjectName("Copy1");

    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName("Memo1");
    Memo1->setReadOnly(true);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Without wrapping, each line of the listing stays on one row of the memo.
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    layout->addWidget(Memo1);

    ChooseSaveFile = [this] {
        return ChooseSaveFileName(this, "File to save EQ parameters to", "text files (*.txt)", "txt");
    };
    ReportError = [this](const QString& why) { QMessageBox::warning(this, windowTitle(), why); };

    connect(File1, &QAction::triggered, this, [this] { File1Click(); });
    connect(SelectAll1, &QAction::triggered, this, [this] { SelectAll1Click(); });
    connect(Copy1, &QAction::triggered, this, [this] { Copy1Click(); });
}

void TBQExportForm::SetText(const QString& text) {
    QString t = text;
    t.replace("\r\n", "\n");
    Memo1->setPlainText(t);
}

bool TBQExportForm::File1Click() {
    // An unset chooser counts as a cancel.
    const QString name = ChooseSaveFile ? ChooseSaveFile() : QString();
    if (name.isEmpty()) return false;
    std::vector<std::string> lines;
    // "a\nb\n" splits into "a", "b" and an empty piece, which is dropped below, leaving two lines.
    // Only one such piece goes, so a deliberate blank line at the end survives.
    const QStringList memo = Memo1->toPlainText().split('\n');
    for (const QString& l : memo) lines.push_back(l.toStdString());
    // A text ending in a line break has no further line.
    if (!lines.empty() && lines.back().empty()) lines.pop_back();
    std::string why;
    // The reason is filled in for the report, and the false result tells the caller that no save
    // took place.
    if (!WriteTextLinesReplacing(name.toStdString(), lines, why)) {
        if (ReportError) ReportError(QString::fromStdString(why));
        return false;
    }
    return true;
}

void TBQExportForm::SelectAll1Click() {
    Memo1->selectAll();
}

void TBQExportForm::Copy1Click() {
    // QPlainTextEdit::copy puts nothing on the clipboard while nothing is selected.
    Memo1->copy();
}

} // namespace kel
