#pragma once
// Builds the driver-measurement window for the main window: hands it the frequency-response and
// distortion pages' buttons (their clicks go to it), the phase-delay entry and the main curve's offset,
// and connects the live update's photo-sync branch.

namespace kel {

class TEasyAnalyzerForm;
class TPSTform;
class TV3DrvForm;

// Also builds the photo-sync test window and hands it back in photoSyncTest.
TV3DrvForm* InstallDriverWindows(TEasyAnalyzerForm& form, TPSTform*& photoSyncTest);

} // namespace kel
