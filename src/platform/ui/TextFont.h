#pragma once
// Fonts of the text engine. Every family is drawn with a DejaVu Sans file chosen by weight and
// slant: "Helvetica" and "Helvetica-<style>" by their style, the system font by its own, and any
// other name as DejaVu Sans (logged once per name), bold or oblique when the name says so.
#include <string>

namespace platform::ui {

struct Font {
    std::string name;  // as asked for
    double pointSize = 17;
    bool bold = false;
    bool oblique = false;
    bool light = false;

    static Font systemFont(double size) { return {"System", size, false}; }
    static Font boldSystemFont(double size) { return {"System-Bold", size, true}; }
    static Font named(const std::string& name, double size);
    Font withSize(double size) const {
        Font f = *this;
        f.pointSize = size;
        return f;
    }
    // The font file used for it.
    std::string filePath() const;
    // Design metrics in points, as positive distances from the baseline; leading is the gap the
    // font adds between lines. Zero when the file cannot be read.
    double ascent() const;
    double descent() const;
    double leading() const;
    bool operator==(const Font&) const = default;
};

}  // namespace platform::ui
