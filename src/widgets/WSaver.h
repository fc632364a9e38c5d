#pragma once
// The form auto-sizer: remembers the design-time bounds of a form's controls as records and, when
// the form's client area changes size, scales the chosen controls in proportion. Controls placed by
// a Qt layout follow their layout and keep out of the scaling. A few values live in the settings
// store (the per-user settings under "Software\<program>\<form class without its first letter>",
// section "WinSizer").

#include <QObject>
#include <QRect>
#include <QStringList>

#include <memory>

class QAction;
class QWidget;

namespace kel {

class ZIFile;

enum TRSWSRegistry { rsRegistry, rsIniFile };

// The switches kept with the control list.
struct TRSWinSizerInfo {
    QStringList RSCHList; // " ** FORM **" record first, then one record per control
    bool RSSFPos = false;
    bool RSRSRstd = false; // never smaller than the design client size
    bool RSWndUpd = false;
    bool RSDReSizer = false; // scaling switched off
    int RSSWidth = 0;
    int RSSHeight = 0;
    bool RSSizeAll = false; // scale controls that have no record
    bool RSSizeNon = true;
    bool RSResetForm = false; // offer "Res&tore Form"
    bool RSCaptrForm = false;
    bool RSCaptrClip = false;
    bool RSCaptrFile = false;
    bool RSScrollData = false;
    bool RSAdjustHeightData = true; // scale Height and Top of scaled controls
};

class TRSWinSizer : public QObject {
    Q_OBJECT
public:
    // Throws std::runtime_error "WinSizer Component Duplicated in <form>" when the form already has
    // a sizer, and "Owner of WinSizer component must be a form" when owner is no top-level window.
    explicit TRSWinSizer(QWidget* owner);
    ~TRSWinSizer() override;

    bool Active() const { return active_; }
    // True rebuilds the control list from the form as it is now, which becomes the design.
    void SetActive(bool value);
    TRSWSRegistry Registry() const { return registry_; }
    void SetRegistry(TRSWSRegistry r);
    QString StoreName() const { return storeName_; }
    TRSWinSizerInfo& WSizerInfo() { return info_; }
    const TRSWinSizerInfo& WSizerInfo() const { return info_; }

    // Scales the controls to the form's present client size.
    void Scale();
    // "Res&tore Form": the form and every recorded control go back to their recorded bounds.
    void RestoreForm();
    // The menu command for RestoreForm (present when RSResetForm is on), for the window's own menu.
    QAction* RestoreFormAction() const { return restoreAction_; }
    QSize DesignClientSize() const { return designClient_; }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void FirstShow();
    void BuildList();
    int FindRecord(const QWidget* w) const;
    QString NewRecord(const QWidget* w, bool sizeAll, bool added) const;
    std::unique_ptr<ZIFile> OpenStore() const;
    QString KeyPrefix() const;

    QWidget* form_;
    TRSWinSizerInfo info_;
    TRSWSRegistry registry_ = rsRegistry;
    QString storeName_;
    bool active_ = false;
    bool busy_ = false;
    bool firstShowDone_ = false;
    bool wasMaximized_ = false;
    QSize designClient_;
    QAction* restoreAction_ = nullptr;
};

} // namespace kel
