/*
 * Finds the ALSA card behind a device name and controls its record gain and playback switch. The
 * name is reduced to a card token, the card's mixer is opened and its active elements are listed,
 * and a preference order picks one. The capture mixer and its chosen element stay open between
 * calls until CloseMixer, while unmuting playback uses a mixer of its own for just that call. A
 * second implementation answers for setups with no mixer at all.
 */
#include "platform/mixer/MixerAccess.h"

#include "dsp/Rounding.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

namespace kel {
namespace {

constexpr std::size_t MaxCardIdLength = 32;

// Allows only letters, digits, '_' and '-', so a token cannot carry a colon, comma or space from
// the device string into the card lookup.
bool ValidCardToken(std::string_view token) {
    return !token.empty() && token.size() <= MaxCardIdLength &&
           std::all_of(token.begin(), token.end(), [](char c) {
               return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-';
           });
}

// The card from the arguments of an ALSA device string ("1,0", "CARD=Mic,DEV=0", "DEV=0,CARD=1").
std::optional<std::string> CardFromArguments(std::string_view args) {
    // The first item without '=' is remembered as the card, but a CARD= item anywhere wins. "1,0"
    // gives "1", since the later "0" is the device; "DEV=0,CARD=1" skips the first item and
    // returns "1".
    std::optional<std::string_view> positional;
    while (true) {
        const std::size_t comma = args.find(',');
        const std::string_view item = args.substr(0, comma);
        if (item.starts_with("CARD=")) {
            const std::string_view card = item.substr(5);
            // An invalid CARD= value ends the search with no card instead of falling back to the
            // positional item.
            return ValidCardToken(card) ? std::optional<std::string>(card) : std::nullopt;
        }
        if (!positional && item.find('=') == std::string_view::npos) positional = item;
        if (comma == std::string_view::npos) break;
        args.remove_prefix(comma + 1);
    }
    if (positional && ValidCardToken(*positional)) return std::string(*positional);
    return std::nullopt;
}

struct MixerCloser {
    void operator()(snd_mixer_t* m) const { snd_mixer_close(m); }
};
using MixerPtr = std::unique_ptr<snd_mixer_t, MixerCloser>;

// Writes `mixer` only when every step has succeeded; each failure on the way is reported as
// NoCard.
MixerStatus OpenCardMixer(std::string_view deviceName, MixerPtr& mixer) {
    const auto card = AlsaCardOfDevice(deviceName);
    if (!card) return MixerStatus::NoCard;
    // Accepts a card number as well as a card id and gives the index for both, so the control name
    // below is built the same way, for example "hw:1".
    const int index = snd_card_get_index(card->c_str());
    if (index < 0) return MixerStatus::NoCard;
    snd_mixer_t* raw = nullptr;
    if (snd_mixer_open(&raw, 0) < 0 || !raw) return MixerStatus::NoCard;
    // Ownership is taken before attaching, so the early return below closes the handle.
    MixerPtr opened(raw);
    const std::string ctl = "hw:" + std::to_string(index);
    if (snd_mixer_attach(raw, ctl.c_str()) < 0 || snd_mixer_selem_register(raw, nullptr, nullptr) < 0 ||
        snd_mixer_load(raw) < 0)
        return MixerStatus::NoCard;
    mixer = std::move(opened);
    return MixerStatus::Ok;
}

// Requires a range with some width: an element whose lowest and highest gain are equal offers
// nothing to set.
bool HasCaptureDB(snd_mixer_elem_t* elem) {
    long lo = 0, hi = 0;
    return snd_mixer_selem_has_capture_volume(elem) &&
           snd_mixer_selem_get_capture_dB_range(elem, &lo, &hi) >= 0 && hi > lo;
}

// Fills both lists in step, so an index chosen from `infos` also selects the element in `elems`.
// The element pointers belong to the mixer and are valid only while it is open.
void ListElements(snd_mixer_t* mixer, std::vector<snd_mixer_elem_t*>& elems,
                  std::vector<MixerElementInfo>& infos) {
    for (snd_mixer_elem_t* e = snd_mixer_first_elem(mixer); e; e = snd_mixer_elem_next(e)) {
        if (!snd_mixer_selem_is_active(e)) continue;
        const char* name = snd_mixer_selem_get_name(e);
        elems.push_back(e);
        infos.push_back({name ? name : "", HasCaptureDB(e), snd_mixer_selem_has_playback_switch(e) != 0});
    }
}

int FindByPreference(const std::vector<MixerElementInfo>& elements,
                     std::initializer_list<std::string_view> names, bool MixerElementInfo::*usable) {
    // Names form the outer loop, so preference beats position: with usable "Line" and "Capture"
    // and the wish list "Mic", "Capture", the result is 1. If no name matches, the first usable
    // element is taken, and -1 means there is none.
    for (std::string_view wanted : names)
        for (std::size_t i = 0; i < elements.size(); ++i)
            if (elements[i].*usable && elements[i].name == wanted) return static_cast<int>(i);
    for (std::size_t i = 0; i < elements.size(); ++i)
        if (elements[i].*usable) return static_cast<int>(i);
    return -1;
}

class AlsaMixer final : public MixerAccess {
public:
    ~AlsaMixer() override { CloseMixer(); }

    MixerStatus OpenMixer(std::string_view captureDevice) override {
        // The old mixer is closed first, so after a failed open the object is closed and does not
        // still control the previous card.
        CloseMixer();
        MixerPtr mixer;
        if (const MixerStatus s = OpenCardMixer(captureDevice, mixer); s != MixerStatus::Ok) return s;
        std::vector<snd_mixer_elem_t*> elems;
        std::vector<MixerElementInfo> infos;
        ListElements(mixer.get(), elems, infos);
        const int chosen = ChooseCaptureElement(infos);
        if (chosen < 0) return MixerStatus::NoControl;
        // Moving the owner does not move the mixer itself, so the element pointers collected above
        // stay valid.
        mixer_ = std::move(mixer);
        elem_ = elems[chosen];
        return MixerStatus::Ok;
    }

    bool MixerOpen() const override { return elem_ != nullptr; }

    MixerStatus ScanMixerControls(MixerControls& controls) override {
        if (!MixerOpen()) return MixerStatus::NotOpen;
        snd_mixer_handle_events(mixer_.get()); // take in changes made elsewhere since the last look
        // Values are gathered in a local copy, so the caller's controls are unchanged when a read
        // fails halfway.
        MixerControls read;
        long left = 0, right = 0;
        if (snd_mixer_selem_get_capture_dB(elem_, SND_MIXER_SCHN_FRONT_LEFT, &left) < 0)
            return MixerStatus::Failed;
        // A mono control, or one without a right channel, reports the left gain for both sides.
        right = left;
        if (!snd_mixer_selem_is_capture_mono(elem_) &&
            snd_mixer_selem_has_capture_channel(elem_, SND_MIXER_SCHN_FRONT_RIGHT) &&
            snd_mixer_selem_get_capture_dB(elem_, SND_MIXER_SCHN_FRONT_RIGHT, &right) < 0)
            return MixerStatus::Failed;
        // ALSA counts in hundredths of a dB: 1250 becomes 12.5.
        read.leftDB = left / 100.0;
        read.rightDB = right / 100.0;
        if (snd_mixer_selem_has_capture_switch(elem_)) {
            int on = 1;
            if (snd_mixer_selem_get_capture_switch(elem_, SND_MIXER_SCHN_FRONT_LEFT, &on) < 0)
                return MixerStatus::Failed;
            read.hasMute = true;
            // The switch means capture on, the opposite of mute.
            read.mute = on == 0;
        }
        controls = read;
        return MixerStatus::Ok;
    }

    MixerStatus GetControlRange(double& minDB, double& maxDB) override {
        if (!MixerOpen()) return MixerStatus::NotOpen;
        long lo = 0, hi = 0;
        if (snd_mixer_selem_get_capture_dB_range(elem_, &lo, &hi) < 0) return MixerStatus::Failed;
        minDB = lo / 100.0;
        maxDB = hi / 100.0;
        return MixerStatus::Ok;
    }

    MixerStatus SetRecordLevel(double dB, bool mute) override {
        if (!MixerOpen()) return MixerStatus::NotOpen;
        if (!std::isfinite(dB)) return MixerStatus::Failed;
        long lo = 0, hi = 0;
        if (snd_mixer_selem_get_capture_dB_range(elem_, &lo, &hi) < 0) return MixerStatus::Failed;
        // The inner clamp bounds the product to 1e8 before it is rounded to an integer; the outer
        // one brings it into the control's own range, so a wish beyond the range gets the nearest
        // end.
        const long target =
            std::clamp(static_cast<long>(RoundToInt(std::clamp(dB, -1e6, 1e6) * 100.0)), lo, hi);
        // The control moves in steps: take the step nearest to the wanted gain, whichever side it lies.
        long below = 0, above = 0, belowDB = 0, aboveDB = 0;
        // Each query gives a raw volume step, which is converted back to dB because steps need not
        // be evenly spaced in dB.
        const bool haveBelow = snd_mixer_selem_ask_capture_dB_vol(elem_, target, -1, &below) >= 0 &&
                               snd_mixer_selem_ask_capture_vol_dB(elem_, below, &belowDB) >= 0;
        const bool haveAbove = snd_mixer_selem_ask_capture_dB_vol(elem_, target, 1, &above) >= 0 &&
                               snd_mixer_selem_ask_capture_vol_dB(elem_, above, &aboveDB) >= 0;
        if (!haveBelow && !haveAbove) return MixerStatus::Failed;
        long volume = haveBelow ? below : above;
        // With steps at 1200 and 1300, a target of 1275 is 25 from the upper and 75 from the
        // lower, so the upper wins. A tie at 1250 keeps the lower step.
        if (haveBelow && haveAbove && std::labs(aboveDB - target) < std::labs(target - belowDB))
            volume = above;
        if (snd_mixer_selem_set_capture_volume_all(elem_, volume) < 0) return MixerStatus::Failed;
        // A control without a capture switch ignores `mute` and still answers Ok; hasMute from
        // ScanMixerControls tells the two kinds apart.
        if (snd_mixer_selem_has_capture_switch(elem_) &&
            snd_mixer_selem_set_capture_switch_all(elem_, mute ? 0 : 1) < 0)
            return MixerStatus::Failed;
        return MixerStatus::Ok;
    }

    void CloseMixer() override {
        // The element belongs to the mixer, so the pointer is dropped before the mixer is freed.
        // MixerOpen tests this pointer.
        elem_ = nullptr;
        mixer_.reset();
    }

    // Opens the playback card separately and closes it on return, so an open capture mixer is not
    // disturbed. Only the switch is changed, not the playback volume.
    MixerStatus UnmuteRenderEndpoint(std::string_view playDevice) override {
        MixerPtr mixer;
        if (const MixerStatus s = OpenCardMixer(playDevice, mixer); s != MixerStatus::Ok) return s;
        std::vector<snd_mixer_elem_t*> elems;
        std::vector<MixerElementInfo> infos;
        ListElements(mixer.get(), elems, infos);
        const int chosen = ChoosePlaybackElement(infos);
        if (chosen < 0) return MixerStatus::NoControl;
        return snd_mixer_selem_set_playback_switch_all(elems[chosen], 1) < 0 ? MixerStatus::Failed
                                                                             : MixerStatus::Ok;
    }

private:
    MixerPtr mixer_;
    snd_mixer_elem_t* elem_ = nullptr; // owned by mixer_
};

// Answers as a machine without a card would, and leaves output parameters untouched.
class NullMixer final : public MixerAccess {
public:
    MixerStatus OpenMixer(std::string_view) override { return MixerStatus::NoCard; }
    bool MixerOpen() const override { return false; }
    MixerStatus ScanMixerControls(MixerControls&) override { return MixerStatus::NotOpen; }
    MixerStatus GetControlRange(double&, double&) override { return MixerStatus::NotOpen; }
    MixerStatus SetRecordLevel(double, bool) override { return MixerStatus::NotOpen; }
    void CloseMixer() override {}
    MixerStatus UnmuteRenderEndpoint(std::string_view) override { return MixerStatus::NoCard; }
};

} // namespace

std::unique_ptr<MixerAccess> MakeAlsaMixer() {
    return std::make_unique<AlsaMixer>();
}
std::unique_ptr<MixerAccess> MakeNullMixer() {
    return std::make_unique<NullMixer>();
}

// "USB Mic: Audio (hw:1,0)" yields the arguments "1,0" and so card "1"; "plughw:CARD=Mic,DEV=0"
// yields "Mic". A name without a colon, such as "default", names no card. The last "(hw:" is used,
// as the text before it is free-form.
std::optional<std::string> AlsaCardOfDevice(std::string_view deviceName) {
    // PortAudio names ALSA hardware devices "<card>: <device> (hw:<card>,<device>)".
    if (const std::size_t open = deviceName.rfind("(hw:"); open != std::string_view::npos) {
        const std::size_t close = deviceName.find(')', open);
        if (close == std::string_view::npos) return std::nullopt;
        return CardFromArguments(deviceName.substr(open + 4, close - open - 4));
    }
    // A plain ALSA device string: "<plug-in>:<arguments>".
    const std::size_t colon = deviceName.find(':');
    if (colon == std::string_view::npos || colon == 0) return std::nullopt;
    return CardFromArguments(deviceName.substr(colon + 1));
}

// Only elements with an adjustable dB range qualify, so a "Mic" without one is passed over for a
// usable "Capture".
int ChooseCaptureElement(const std::vector<MixerElementInfo>& elements) {
    return FindByPreference(elements, {"Mic", "Capture"}, &MixerElementInfo::hasCaptureDB);
}

// Here the playback switch is what qualifies an element, since unmuting needs nothing else.
int ChoosePlaybackElement(const std::vector<MixerElementInfo>& elements) {
    return FindByPreference(elements, {"Master", "PCM", "Speaker", "Headphone"},
                            &MixerElementInfo::hasPlaybackSwitch);
}

} // namespace kel
