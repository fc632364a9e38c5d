// Where the save dialogs open: never in the folder the program was started from, but in the folder last
// saved into, else the documents folder, else the data folder; a suggested file in a folder deleted
// meanwhile keeps its name and opens there too, so the dialog never answers with a path the user did
// not choose.

#include "widgets/SaveFileDialog.h"

#include "io/IniFile.h"
#include "io/IoTestFolder.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

namespace kel {
namespace {

namespace fs = std::filesystem;

// Environment variables set for one test and put back afterwards.
class ScopedEnv {
public:
    void Set(const char* name, const QByteArray& value) {
        saved_.push_back({name, qEnvironmentVariableIsSet(name), qgetenv(name)});
        qputenv(name, value);
    }
    ~ScopedEnv() {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it)
            it->set ? qputenv(it->name, it->value) : qunsetenv(it->name);
    }

private:
    struct Saved {
        const char* name;
        bool set;
        QByteArray value;
    };
    std::vector<Saved> saved_;
};

// A documents folder and a data folder of their own; the dialog's answers come from Answer.
struct SaveDialogs : ::testing::Test {
    SaveDialogs() {
        docs = (dir.Path() / "docs").string();
        fs::create_directories(docs);
        fs::create_directories(dir.Path() / "config");
        std::ofstream(dir.Path() / "config" / "user-dirs.dirs") << "XDG_DOCUMENTS_DIR=\"" << docs << "\"\n";
        env.Set("XDG_CONFIG_HOME", QByteArray::fromStdString((dir.Path() / "config").string()));
        env.Set("XDG_DATA_HOME", QByteArray::fromStdString((dir.Path() / "data").string()));
        ForgetSaveFolder();
    }
    ~SaveDialogs() override { ForgetSaveFolder(); }

    // Opens the save dialog for Start; records the folder it shows and the file it would answer, then
    // accepts the name typed as Typed (cancels when Typed is empty).
    QString Run(const QString& Start, const QString& Typed) {
        return Drive(Typed,
                     [&] { return ChooseSaveFileName(nullptr, "Save", "Curves (*.frd)", "frd", Start); });
    }
    // The same for any dialog that Open shows.
    QString Drive(const QString& Typed, const std::function<QString()>& Open) {
        auto* poll = new QTimer;
        QObject::connect(poll, &QTimer::timeout, [this, poll, Typed] {
            auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (d == nullptr) return;
            poll->stop();
            shown = d->directory().absolutePath().toStdString();
            preselected = d->selectedFiles().value(0).toStdString();
            if (Typed.isEmpty()) return d->reject();
            d->selectFile(Typed);
            static_cast<QDialog*>(d)->accept();
        });
        poll->start(0);
        const QString chosen = Open();
        delete poll;
        return chosen;
    }

    test::IoTestFolder dir;
    ScopedEnv env;
    std::string docs, shown, preselected;
};

TEST_F(SaveDialogs, OpenInTheFolderLastSavedIntoElseDocumentsElseTheDataFolder) {
    ASSERT_NE(QDir::currentPath().toStdString(), docs);
    EXPECT_TRUE(Run(QString(), QString()).isEmpty());
    EXPECT_EQ(shown, docs);

    const fs::path measured = dir.Path() / "measured";
    fs::create_directories(measured);
    const QString chosen = Run(QString(), QString::fromStdString((measured / "a.frd").string()));
    EXPECT_EQ(chosen.toStdString(), (measured / "a.frd").string());
    EXPECT_TRUE(Run(QString(), QString()).isEmpty());
    EXPECT_EQ(shown, measured.string()) << "the folder last saved into";

    fs::remove(measured);
    EXPECT_TRUE(Run(QString(), QString()).isEmpty());
    EXPECT_EQ(shown, docs) << "a remembered folder that is gone";

    fs::remove(docs);
    EXPECT_TRUE(Run(QString(), QString()).isEmpty());
    EXPECT_EQ(shown, (dir.Path() / "data" / "Kelvora").string()) << "no documents folder";
}

// A numbered save suggests its name in the folder of the numbering; when that folder was deleted the
// name opens in the fallback folder and the answer is that folder and name, never the deleted path
// glued onto another folder.
TEST_F(SaveDialogs, ASuggestedFileInADeletedFolderKeepsItsName) {
    const fs::path numbered = dir.Path() / "numbered";
    fs::create_directories(numbered);
    const QString start = QString::fromStdString((numbered / "FreqResp 3.frd").string());
    EXPECT_TRUE(Run(start, QString()).isEmpty());
    EXPECT_EQ(shown, numbered.string());
    EXPECT_EQ(preselected, (numbered / "FreqResp 3.frd").string());

    fs::remove(numbered);
    const QString chosen = Run(start, "FreqResp 3.frd");
    EXPECT_EQ(shown, docs);
    EXPECT_EQ(chosen.toStdString(), docs + "/FreqResp 3.frd");

    EXPECT_EQ(SaveDialogStart("bare.frd").toStdString(), docs + "/bare.frd");
    EXPECT_EQ(SaveDialogStart(QString::fromStdString(docs)).toStdString(), docs);
}

// The folder last saved into or opened from is kept in "Kelvora.ini": the next run's dialogs, open and
// save alike, start there and not in the folder the program was started from.
TEST_F(SaveDialogs, TheLastFolderOutlivesTheRunAndOpenDialogsStartThere) {
    const fs::path measured = dir.Path() / "measured", loaded = dir.Path() / "loaded";
    fs::create_directories(measured);
    fs::create_directories(loaded);
    std::ofstream(loaded / "b.frd") << "1 1\n";
    ASSERT_FALSE(Run(QString(), QString::fromStdString((measured / "a.frd").string())).isEmpty());
    const IniFile ini(dir.Path() / "data" / "Kelvora" / "Kelvora.ini");
    EXPECT_EQ(ini.ReadString("AutoInc", "LastDialogFolder", ""), measured.string());

    ForgetSaveFolder(); // a new run
    const auto open = [] { return ChooseOpenFileName(nullptr, "Load", "Curves (*.frd)"); };
    const QString b = QString::fromStdString((loaded / "b.frd").string());
    EXPECT_EQ(Drive(b, open), b);
    EXPECT_EQ(shown, measured.string()) << "an open dialog starts where the last run saved";
    EXPECT_EQ(ini.ReadString("AutoInc", "LastDialogFolder", ""), loaded.string());

    ForgetSaveFolder();
    EXPECT_TRUE(Run(QString(), QString()).isEmpty());
    EXPECT_EQ(shown, loaded.string()) << "a save dialog starts where the last file was opened";
    const auto pick = [] { return ChooseFolderName(nullptr, "Folder"); };
    EXPECT_TRUE(Drive(QString(), pick).isEmpty());
    EXPECT_EQ(shown, loaded.string());
}

// Any folder name the file system allows comes back at the next run as it was, and none writes more
// than the one setting: a name with a line break cannot add sections to "Kelvora.ini"; the file keeps
// no folder for it, and the next run's dialogs open in the documents folder.
TEST_F(SaveDialogs, EveryFolderNameComesBackAndNoneAddsASetting) {
    const fs::path ini = dir.Path() / "data" / "Kelvora" / "Kelvora.ini";
    const struct {
        std::string name;
        bool kept;
    } cases[] = {
        {"a\\b", true},
        {"trailing ", true},
        {" leading", true},
        {"a=b", true},
        {"Gr\xC3\xB6\xC3\x9F"
         "e \xE2\x82\xAC",
         true},
        {"\"quoted\"", true},
        {"back\\", true},
        {"a\n[RefMic]\nRefMicKvmFile=/somewhere/other.kvm", false},
        {"cr\rlf", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.name));
        const fs::path folder = dir.Path() / c.name;
        fs::create_directories(folder);
        RememberSaveFolder(QString::fromStdString((folder / "a.frd").string()));
        EXPECT_EQ(SaveDialogFolder().toStdString(), folder.string()) << "this run";
        ForgetSaveFolder(); // a new run
        EXPECT_EQ(SaveDialogFolder().toStdString(), c.kept ? folder.string() : docs);
        const IniDocument doc = IniDocument::Load(ini);
        EXPECT_FALSE(doc.Damaged());
        EXPECT_EQ(doc.Sections(), std::vector<std::string>{"AutoInc"});
        EXPECT_EQ(doc.Keys("AutoInc").size(), c.kept ? 1u : 0u);
    }
}

} // namespace
} // namespace kel
