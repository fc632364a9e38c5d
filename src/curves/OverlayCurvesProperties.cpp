/*
 * Loads an added curve or an ETC trace into the one properties dialog and shows it. Both methods
 * share colorForm_, so each sets the mode and the slot, which tell what is being edited, before it
 * fills in the values. The store's slots are compacted once the dialog is up.
 */
#include "curves/OverlayCurves.h"

#include "curves/ColorSelForm.h"
#include "curves/OverlayCurvesShared.h"
#include "widgets/AppMessage.h"
#include "widgets/EditReal.h"

#include <QCheckBox>
#include <QLabel>

namespace kel {

using overlay::NameNoExt;

void OverlayCurves::barClick(int Slot) {
    if (Slot < 0 || Slot >= store_.AddedCurveCount) return;
    TColorForm& form = *colorForm_;
    form.hide();
    const TAddedCurve& c = store_.AddedCurves[static_cast<std::size_t>(Slot)];
    form.SetEtcMode(false);
    form.Slot = Slot;
    SetCheckBoxSilently(form.cbShowCurve, c.AddedShown);
    SetCheckBoxSilently(form.cbInvPol, c.AddedInvPol);
    SetCheckBoxSilently(form.cbShowPhase, c.AddedShowPhase);
    form.CurveName = NameNoExt(c.AddedNames);
    form.ProposeColor(c.AddedColor);
    form.ersOffset->SetRealValue(c.AddedOffset);
    form.ersDelay->SetRealValue(c.AddedDelay);
    form.ersOrder->SetRealValue(c.AddedOrder);
    form.SetMinFreq(c.AddedMinFreq);
    form.SetMaxFreq(c.AddedMaxFreq);
    // The label appears only when the curve has no phase other than zero.
    form.lbPhaseIsZero->setVisible(!form.HasNonZeroPhase(Slot));
    form.show();
    form.raise();
    store_.CompactAddedCurveSlots();
    // Offset and delay are applied after the compaction, and RefreshSlot comes last so that it
    // works on their result.
    store_.ApplyCurveOffset(Slot);
    store_.ApplyCurveDelay(Slot);
    RefreshSlot(Slot);
}

void OverlayCurves::ShowEtcCurveProperties(int Slot) {
    if (Slot < 0 || Slot >= store_.AddedEtcCount) return;
    TColorForm& form = *colorForm_;
    form.hide();
    const TAddedTrace& t = store_.AddedEtcCurves[static_cast<std::size_t>(Slot)];
    form.SetEtcMode(true);
    form.Slot = Slot;
    SetCheckBoxSilently(form.cbShowCurve, t.Shown);
    form.CurveName = NameNoExt(t.Names);
    form.ProposeColor(t.Color);
    form.show();
    form.raise();
    store_.CompactAddedEtcSlots();
}

} // namespace kel
