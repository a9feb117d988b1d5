// The steps the Picture dialog takes with a picture file, as the memory
// benchmarks of both systems measure them: the file opened and decoded
// (reduced where the format allows), turned upright and its first preview
// made with the default settings; then, for "As it is", the picture decoded
// again at full size when it came reduced, held as the dialog holds it (the
// first preview is kept beside it, as in the dialog).
#pragma once

#include "app/LoadPicture.h"
#include "imaging/Imaging.h"

#include <functional>
#include <string>
#include <utility>

namespace bench {

struct PictureSteps {
    std::string about;  // the file's name and the picture's size
    imaging::Levels levels{};
};

// Runs the steps; afterOpen is called once the first preview is made (to
// take the memory figures of that moment). Throws the reading and decoding
// errors.
inline PictureSteps OpenAndShow(const std::string& file, bool asItIs,
                                const std::function<void()>& afterOpen = {}) {
    OpenedPicture opened = OpenPicture(file);
    imaging::Preview preview(std::move(opened.source));
    imaging::Settings settings = imaging::DefaultSettings(preview.Source());
    PictureSteps steps;
    steps.about = opened.about;
    steps.levels = preview.Render(settings);
    if (afterOpen) {
        afterOpen();
    }
    if (asItIs) {
        settings.fit = imaging::Fit::AsItIs;
        if (opened.full) {
            imaging::Preview full(opened.full());
            steps.levels = full.Render(settings);
        } else {
            steps.levels = preview.Render(settings);
        }
    }
    return steps;
}

}  // namespace bench
