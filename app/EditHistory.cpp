/*
 * Keeps undo and redo stacks of whole window states. Run captures the state before a change,
 * compares it with the state after, and pushes the earlier one only if they differ. Undo and Redo
 * push the current state onto the opposite stack and Restore writes bytes, pictures and Save BMP
 * switches back. Equal pixels across states share one hashed picture, and Trim drops the oldest
 * undo states while HeldBytes, which counts each shared picture once, is over the bound. onChange_
 * runs after each kept, undone or redone step.
 */
#include "app/EditHistory.h"

#include "app/SlotControls.h"
#include "app/Unit1.h"
#include "section/SectionBuffer.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>
#include <utility>

EditHistory::EditHistory(TForm1& window, std::size_t byteBound)
    : window_(window), bound_(byteBound) {}

void EditHistory::AttachToCommands() {
    for (TButton* button : EntryChangingButtons(window_)) {
        std::function<void()> command = button->OnClick();
        // The button's own handler is moved into the new one, so the command still runs, now
        // inside Run.
        button->SetOnClick([this, command = std::move(command)] { Run(command); });
    }
}

namespace {

// FNV-1a over the size and the pixel words.
std::uint64_t HashOf(const TPixelBuffer& pixels) {
    constexpr std::uint64_t prime = 0x100000001B3u;
    std::uint64_t hash = 0xCBF29CE484222325u;
    const auto mix = [&](std::uint64_t word) {
        hash ^= word;
        hash *= prime;
    };
    // Width and height go in before the pixels, so the same pixel words laid out 96 x 77 and 77 x
    // 96 hash from different starting values.
    mix(static_cast<std::uint64_t>(pixels.Width()));
    mix(static_cast<std::uint64_t>(pixels.Height()));
    const std::size_t count =
        static_cast<std::size_t>(pixels.Width()) * static_cast<std::size_t>(pixels.Height());
    for (std::size_t i = 0; i < count; ++i) {
        mix(pixels.Data()[i]);
    }
    return hash;
}

}  // namespace

EditHistory::Image EditHistory::Held(const TPixelBuffer& pixels) const {
    // Most steps change one picture: the others are ones the history already
    // holds, and are shared rather than held again.
    const std::uint64_t hash = HashOf(pixels);
    // Both stacks are searched, so a picture that is undone and then made again shares the copy
    // already held.
    for (const std::vector<State>* states : {&undo_, &redo_}) {
        for (const State& state : *states) {
            for (const Image& picture : state.pictures) {
                // The hash only narrows the search; the full pixel comparison decides whether the
                // two are equal.
                if (picture->hash == hash && picture->pixels == pixels) {
                    return picture;
                }
            }
        }
    }
    return std::make_shared<const HeldPicture>(HeldPicture{pixels, hash});
}

EditHistory::State EditHistory::Capture() const {
    State state;
    std::memcpy(state.entry.data(), SectionBuffer, SectionSize);
    for (int slot = 1; slot <= 3; ++slot) {
        const auto index = static_cast<std::size_t>(slot - 1);
        const SlotControls controls = ControlsOfSlot(window_, slot);
        state.pictures[index] = Held(controls.picture->Picture().Image());
        state.saveEnabled[index] = controls.saveBmp->Enabled();
    }
    return state;
}

bool EditHistory::Same(const State& a, const State& b) {
    if (a.entry != b.entry || a.saveEnabled != b.saveEnabled) {
        return false;
    }
    for (std::size_t i = 0; i < 3; ++i) {
        // The same shared object means equal without a pixel comparison; distinct objects are
        // compared pixel by pixel, and the hash is not used here.
        if (a.pictures[i] != b.pictures[i] && !(a.pictures[i]->pixels == b.pictures[i]->pixels)) {
            return false;
        }
    }
    return true;
}

void EditHistory::Restore(const State& state) {
    std::memcpy(SectionBuffer, state.entry.data(), SectionSize);
    for (int slot = 1; slot <= 3; ++slot) {
        const auto index = static_cast<std::size_t>(slot - 1);
        ControlsOfSlot(window_, slot).picture->Picture().Assign(state.pictures[index]->pixels);
        window_.SetSaveEnabled(slot, state.saveEnabled[index]);
    }
    window_.Invalidate();
}

void EditHistory::Run(const std::function<void()>& change) {
    State before = Capture();
    const auto keepIfChanged = [&] {
        // before is moved into undo_, so this runs once per path: the catch path rethrows before
        // the second call is reached.
        if (Same(before, Capture())) {
            return;
        }
        undo_.push_back(std::move(before));
        // Redo is forgotten only when a step is kept, so a command that changed nothing leaves
        // Redo available.
        redo_.clear();
        Trim();
        Changed();
    };
    try {
        change();
    } catch (...) {
        // A change that fails partway still leaves a step, so what it did can be undone.
        keepIfChanged();
        throw;
    }
    keepIfChanged();
}

void EditHistory::Undo() {
    if (undo_.empty()) {
        return;
    }
    // The current state goes to redo_ before it is overwritten, so Redo can return to it.
    redo_.push_back(Capture());
    State back = std::move(undo_.back());
    undo_.pop_back();
    Restore(back);
    Changed();
}

void EditHistory::Redo() {
    if (redo_.empty()) {
        return;
    }
    undo_.push_back(Capture());
    State forth = std::move(redo_.back());
    redo_.pop_back();
    Restore(forth);
    Changed();
}

std::size_t EditHistory::HeldBytes() const {
    std::size_t bytes = 0;
    std::unordered_set<const HeldPicture*> counted;
    for (const std::vector<State>* states : {&undo_, &redo_}) {
        for (const State& state : *states) {
            // Each state counts its own entry bytes, picture pointers and switches. Two states
            // holding the same three pictures count as two States plus three pictures.
            bytes += sizeof state;
            for (const Image& picture : state.pictures) {
                if (counted.insert(picture.get()).second) {
                    // A 96 x 77 picture at four bytes a pixel adds 29568 bytes plus its
                    // HeldPicture.
                    bytes +=
                        sizeof *picture + static_cast<std::size_t>(picture->pixels.Width()) *
                                              static_cast<std::size_t>(picture->pixels.Height()) *
                                              sizeof(std::uint32_t);
                }
            }
        }
    }
    return bytes;
}

void EditHistory::Trim() {
    // The bound is rechecked after each removal. A single remaining state is kept even if it alone
    // is over the bound.
    while (undo_.size() > 1 && HeldBytes() > bound_) {
        undo_.erase(undo_.begin());
    }
}

void EditHistory::Changed() const {
    if (onChange_) {
        onChange_();
    }
}
