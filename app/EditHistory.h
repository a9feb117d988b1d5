// Undo and Redo of every change to the entry: a unit of its own beside the
// main window, which the program's start attaches to it. The window knows
// nothing of it: the history runs the window's own commands from outside,
// keeping the state before each one.
//
// A step is one command that changed the entry (SectionBuffer's 5565 bytes),
// one of the three pictures or one of the three Save BMP switches: Clear, Load
// BMP, Load section and Download, and whatever other unit runs through Run
// (a paste, a drop, the Picture dialog). Upload, Save section and Save BMP
// change none of these and are never steps. A command that changes nothing,
// a failed one included, leaves no step; one that fails after it has changed
// something leaves one, so that what it did can still be taken back.
//
// The history lasts for the run and is bounded in memory: it holds states
// (each the entry's bytes, the three pictures and the switches; a picture
// that several states hold, in any slot, is held once) up to ByteBound bytes;
// when a new step would go beyond, the oldest steps go. The newest step is
// kept whatever its size, so the last slip can always be taken back, even
// after loading a picture bigger than the bound. Undo and Redo trade the
// window's state for one the history holds and drop nothing: what the
// history holds then changes by at most one state's own pictures.
#pragma once

#include "platform/PixelBuffer.h"
#include "section/EntryLayout.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class TForm1;

class EditHistory {
public:
    // 32 MiB: an entry with its three pictures as the window holds them is
    // about 94 KB (three 96 x 77 pictures of four bytes a pixel, and the
    // entry), and a step usually changes one picture, so this holds several
    // hundred steps of a session, far more than anyone takes back, and stays
    // small beside the memory of any machine the program runs on.
    static constexpr std::size_t DefaultByteBound = std::size_t{32} << 20;

    explicit EditHistory(TForm1& window, std::size_t byteBound = DefaultByteBound);
    EditHistory(const EditHistory&) = delete;
    EditHistory& operator=(const EditHistory&) = delete;

    // Makes the window's commands that change the entry steps: its Clear,
    // Load BMP, Load section and Download buttons (EntryChangingButtons) run
    // their own command through Run from now on.
    void AttachToCommands();

    // Runs a change of the entry as one step (see above). An error of the
    // change passes on, after the step is kept if the change altered
    // anything.
    void Run(const std::function<void()>& change);

    bool CanUndo() const { return !undo_.empty(); }
    bool CanRedo() const { return !redo_.empty(); }
    // Puts back the state before the newest step, entry, pictures and Save
    // BMP switches, and shows it; nothing when there is nothing to take back.
    void Undo();
    // Puts back the state the newest undone step made; nothing when there is
    // nothing undone. A new step forgets what was undone.
    void Redo();

    std::size_t UndoSteps() const { return undo_.size(); }
    std::size_t RedoSteps() const { return redo_.size(); }
    // What the history's states hold, in bytes: the entries, the switches and
    // each distinct picture's pixels once.
    std::size_t HeldBytes() const;
    std::size_t ByteBound() const { return bound_; }
    // A bound of another size, from the next step on.
    void SetByteBound(std::size_t bytes) { bound_ = bytes; }

    // Called after every change of what CanUndo or CanRedo say, for those
    // who show it (menu items).
    void SetOnChange(std::function<void()> handler) { onChange_ = std::move(handler); }
    // The handler now, so that a unit can run its own beside it (SetOnChange
    // with one that calls both).
    const std::function<void()>& OnChange() const { return onChange_; }

private:
    // A picture as the history holds it, with a hash of its pixels that
    // finds its equal among those held without comparing every pixel.
    struct HeldPicture {
        TPixelBuffer pixels;
        std::uint64_t hash = 0;
    };
    using Image = std::shared_ptr<const HeldPicture>;
    struct State {
        std::array<std::uint8_t, SectionSize> entry{};
        std::array<Image, 3> pictures;
        std::array<bool, 3> saveEnabled{};
    };

    // The window's state now; a picture equal to one the history holds
    // shares it.
    State Capture() const;
    Image Held(const TPixelBuffer& pixels) const;
    static bool Same(const State& a, const State& b);
    void Restore(const State& state);
    // Drops the oldest steps while the history holds more than the bound,
    // keeping the newest.
    void Trim();
    void Changed() const;

    TForm1& window_;
    std::size_t bound_;
    std::vector<State> undo_;  // oldest first
    std::vector<State> redo_;  // the furthest first, the next to redo last
    std::function<void()> onChange_;
};
