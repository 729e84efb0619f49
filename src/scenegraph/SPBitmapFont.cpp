/*
 * Parses a bitmap font's XML into characters that share one texture, and lays text out as sprites
 * of glyph images. Loading reads the whole file into memory and hands it to Expat, whose
 * start-element callback fills the font through a reader struct; an error found there is raised
 * once the parser has been freed. Element order matters: the page supplies the texture and its
 * scale, which chars and kernings then use. Layout works in the font's own units inside a scaled
 * sprite, then aligns the lines and returns a sprite that bakes itself when first rendered.
 */
#include "scenegraph/SPBitmapFont.h"

#include <expat.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/Log.h"
#include "scenegraph/SPException.h"
#include "scenegraph/SPStage.h"

PLATFORM_CLASS_IMPL(SPBitmapChar, platform::Object)
PLATFORM_CLASS_IMPL(SPBitmapFont, platform::Object)

SPBitmapChar::SPBitmapChar(int charID, std::shared_ptr<SPTexture> texture, float xOffset, float yOffset,
                           float xAdvance)
    : charID_(charID), texture_(std::move(texture)), xOffset_(xOffset), yOffset_(yOffset), xAdvance_(xAdvance) {}

// The texture is copied, not moved, into the other constructor: its width is read in the same
// argument list, whose evaluation order is unspecified. A null texture gives an advance of 0.
SPBitmapChar::SPBitmapChar(std::shared_ptr<SPTexture> texture)
    : SPBitmapChar(0, texture, 0, 0, texture ? texture->width() : 0) {}

float SPBitmapChar::kerningToChar(int charID) const {
    auto it = kernings_.find(charID);
    return it == kernings_.end() ? 0.0f : it->second;
}

// Expat callbacks filling a font; errors are kept until the parser returns, since an exception
// must not cross the C library.
struct SPBitmapFontReader {
    SPBitmapFont& font;
    std::string directory;
    std::string errorName, errorReason;

    using Attributes = std::map<std::string, std::string>;
    static Attributes attributes(const XML_Char** atts) {
        Attributes out;
        // Expat passes names and values alternately in one array ended by a null pointer, hence
        // the step of 2.
        for (int i = 0; atts[i] && atts[i + 1]; i += 2) out[atts[i]] = atts[i + 1];
        return out;
    }
    // Decimal text; anything unreadable counts as 0.
    static float number(const Attributes& a, const char* key) {
        auto it = a.find(key);
        if (it == a.end()) return 0;
        const float v = std::strtof(it->second.c_str(), nullptr);
        return std::isfinite(v) ? v : 0;
    }
    // Whole numbers (codes, page ids), held inside the range of int.
    static int integer(const Attributes& a, const char* key) {
        // The limits are the largest float magnitudes below 2^31; the maximum int itself would
        // round up to 2^31 as a float and overflow the cast.
        return static_cast<int>(std::clamp(number(a, key), -2147483520.0f, 2147483520.0f));
    }
    float textureScale() const { return font.fontTexture_ ? font.fontTexture_->scale() : 1.0f; }

    void element(const std::string& name, const Attributes& a) {
        if (name == "info") {
            if (auto it = a.find("face"); it != a.end()) font.name_ = it->second;
            if (a.count("size")) font.size_ = number(a, "size");
        } else if (name == "common") {
            if (a.count("lineHeight")) font.lineHeight_ = number(a, "lineHeight");
        } else if (name == "page") {
            // A page without an id reads as 0 and is accepted.
            if (integer(a, "id") != 0) {
                errorName = "FileInvalid", errorReason = "Bitmap fonts with multiple pages are not supported";
                return;
            }
            // A texture given by the caller wins over the file the page names.
            if (!font.fontTexture_) {
                auto it = a.find("file");
                const std::string file = it == a.end() ? std::string() : it->second;
                font.fontTexture_ = SPTexture::textureWithContentsOfFile((std::filesystem::path(directory) / file).string());
            }
            const float scale = textureScale();
            // Turns texture pixels into points, so "info" and "common" must come before the page
            // to be converted. With a texture scale of 2, a size of 32 becomes 16.
            if (scale > 0) font.size_ /= scale, font.lineHeight_ /= scale;
        } else if (name == "char") {
            if (!font.fontTexture_) {
                platform::logWarning("bitmap font %s: a char before the page; skipped", font.path_.c_str());
                return;
            }
            const float scale = textureScale() > 0 ? textureScale() : 1.0f;
            const auto& frame = font.fontTexture_->frame();
            // The region is in points within the font texture, shifted by the frame's origin if
            // there is one. At scale 2, x="64" starts 32 points in.
            const SPRectangle region{(frame ? frame->x : 0) + number(a, "x") / scale,
                                     (frame ? frame->y : 0) + number(a, "y") / scale, number(a, "width") / scale,
                                     number(a, "height") / scale};
            const int id = integer(a, "id");
            auto texture = SPTexture::textureWithRegion(region, font.fontTexture_);
            // A repeated id replaces the earlier character along with the kernings it had
            // collected.
            font.chars_[id] = std::make_shared<SPBitmapChar>(id, texture, number(a, "xoffset") / scale,
                                                             number(a, "yoffset") / scale, number(a, "xadvance") / scale);
        } else if (name == "kerning") {
            // The pair is stored on its second character under the code of the first, because
            // layout asks the character being placed about the one before it. A kerning listed
            // before its second character is dropped.
            const auto second = font.chars_.find(integer(a, "second"));
            if (second == font.chars_.end()) return;
            const float scale = textureScale() > 0 ? textureScale() : 1.0f;
            second->second->addKerning(number(a, "amount") / scale, integer(a, "first"));
        }
    }

    static void onStart(void* data, const XML_Char* name, const XML_Char** atts) {
        auto* reader = static_cast<SPBitmapFontReader*>(data);
        // The parser is not stopped after an error, so later elements are ignored here and the
        // first error is the one reported.
        if (!reader->errorName.empty()) return;
        try {
            reader->element(name, attributes(atts));
        } catch (const SPException& e) {
            reader->errorName = e.name(), reader->errorReason = e.reason();
        } catch (const std::exception& e) {
            reader->errorName = "FileInvalid", reader->errorReason = e.what();
        }
    }
};

std::shared_ptr<SPBitmapFont> SPBitmapFont::fontWithContentsOfFile(const std::string& path,
                                                                   std::shared_ptr<SPTexture> texture) {
    const auto absolute = SPUtils::absolutePathToFile(path, SPStage::contentScaleFactor());
    if (!absolute) SPException::raise("FileNotFound", "file not found: " + path);
    std::ifstream in(*absolute, std::ios::binary);
    std::ostringstream buffer;
    buffer << in.rdbuf();
    const std::string xml = buffer.str();
    if (!in && !in.eof()) SPException::raise("FileNotFound", "file not found: " + path);

    // Expat takes the length as an int, so a larger size must be refused before the cast below.
    if (xml.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
        SPException::raise("FileInvalid", "could not parse bitmap font xml " + path + ". Error code: 0, domain: size");
    auto font = std::make_shared<SPBitmapFont>();
    font->fontTexture_ = std::move(texture);
    // Set before parsing because the reader names this path in its warning.
    font->path_ = *absolute;
    SPBitmapFontReader reader{*font, std::filesystem::path(*absolute).parent_path().string(), {}, {}};
    XML_Parser parser = XML_ParserCreate(nullptr);
    XML_SetUserData(parser, &reader);
    XML_SetStartElementHandler(parser, &SPBitmapFontReader::onStart);
    // The final argument marks this as the last piece of input, so an incomplete document is
    // reported as an error by this one call.
    const bool parsed = XML_Parse(parser, xml.data(), static_cast<int>(xml.size()), 1) == XML_STATUS_OK;
    const int code = parsed ? 0 : static_cast<int>(XML_GetErrorCode(parser));
    XML_ParserFree(parser);
    // The reader's own error comes first: it says more than a parse error met further on in the
    // file. The parser is already freed, so raising leaks nothing.
    if (!reader.errorName.empty()) SPException::raise(reader.errorName, reader.errorReason);
    if (!parsed)
        SPException::raise("FileInvalid", "could not parse bitmap font xml " + path + ". Error code: " +
                                              std::to_string(code) + ", domain: expat");
    return font;
}

std::shared_ptr<SPBitmapChar> SPBitmapFont::charByID(int charID) const {
    auto it = chars_.find(charID);
    return it == chars_.end() ? nullptr : it->second;
}

namespace {
// The code points of UTF-8 text; a byte that starts no valid sequence stands for itself.
std::vector<int> codePoints(const std::string& text) {
    std::vector<int> out;
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        // The leading bits give the sequence length; 0 marks a byte that cannot start one, such as
        // a lone continuation byte.
        int length = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        int cp = length == 1 ? c : length == 2 ? (c & 0x1F) : length == 3 ? (c & 0x0F) : (c & 0x07);
        for (int k = 1; k < length; ++k) {
            if (i + k >= text.size() || (static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) {
                length = 0;
                break;
            }
            // Each continuation byte adds six bits. E2 82 AC starts as 2, becomes 130, then 8364,
            // the euro sign.
            cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        }
        // For a broken or cut-off sequence only the first byte is consumed; the bytes after it are
        // decoded afresh.
        if (length == 0) length = 1, cp = c;
        out.push_back(cp);
        i += static_cast<std::size_t>(length);
    }
    return out;
}
}  // namespace

std::shared_ptr<SPCompiledSprite> SPBitmapFont::createDisplayObject(float width, float height, const std::string& text,
                                                                    float fontSize, std::uint32_t color, int hAlign,
                                                                    int vAlign, bool border, bool kerning) const {
    // A size of -2 with a font size of 14 becomes 28, which gives a scale of 2.
    if (fontSize < 0) fontSize *= -size_;
    const float scale = size_ != 0 ? fontSize / size_ : 1.0f;
    auto lines = SPSprite::create();
    lines->setScaleX(scale);
    lines->setScaleY(scale);
    // The box is converted to font units, since the lines are laid out unscaled and the parent
    // sprite scales them.
    const float containerWidth = width / scale, containerHeight = height / scale;
    const auto space = charByID(32);

    const std::vector<int> chars = codePoints(text);
    const auto count = static_cast<long>(chars.size());
    // The images of the current line, with the index of the character each shows.
    std::vector<std::pair<long, std::shared_ptr<SPImage>>> placed;
    auto line = SPSprite::create();
    float x = 0;
    long lastWhitespace = -1;
    int lastChar = -1;
    for (long i = 0; i < count; ++i) {
        const int c = chars[static_cast<std::size_t>(i)];
        bool lineEnd = false;
        if (c == 9 || c == 32) lastWhitespace = i;
        if (c == 10) {
            lineEnd = true;
        } else {
            // Unknown characters show as a space; a font without one skips them.
            auto bitmapChar = charByID(c);
            if (!bitmapChar) bitmapChar = space;
            if (bitmapChar) {
                // Kerning shifts x before the image is placed, so it moves this character and
                // those after it. At a line start lastChar is -1, standing for no predecessor.
                if (kerning) x += bitmapChar->kerningToChar(lastChar);
                auto image = bitmapChar->createImage();
                image->setX(x + bitmapChar->xOffset());
                image->setY(bitmapChar->yOffset());
                image->setColor(color);
                line->addChild(image);
                placed.emplace_back(i, image);
                x += bitmapChar->xAdvance();
            }
            if (x > containerWidth) {
                // Take back the word that overflowed, or only the last character of a line
                // without whitespace; it starts the next line.
                const long firstRemoved = lastWhitespace >= 0 ? lastWhitespace + 1 : i;
                while (!placed.empty() && placed.back().first >= firstRemoved) {
                    line->removeChild(placed.back().second.get());
                    placed.pop_back();
                }
                // Nothing fits in the width, so layout stops without adding this line; going on
                // would retry the same character forever.
                if (line->numChildren() == 0) break;
                // One less, because the loop's increment follows.
                i = firstRemoved - 1;
                lineEnd = true;
            } else if (i == count - 1) {
                lineEnd = true;
            } else {
                lastChar = c;
            }
        }
        if (lineEnd) {
            lines->addChild(line);
            const float nextY = line->y() + lineHeight_;
            // Checked after the line is added, so the first line is kept even in a box too low for
            // it. With a line height of 20 and a box of 50, lines at 0 and 20 stay, and a third
            // ending at 60 is dropped.
            if (nextY + lineHeight_ > containerHeight) break;
            line = SPSprite::create();
            line->setY(nextY);
            x = 0;
            lastWhitespace = -1;
            lastChar = -1;
            placed.clear();
        }
    }

    if (hAlign != 0) {
        for (const auto& child : lines->children()) {
            auto* l = static_cast<SPDisplayObjectContainer*>(child.get());
            if (l->numChildren() == 0) continue;
            const auto& last = l->childAtIndex(l->numChildren() - 1);
            // Line width runs to the right edge of the last image, which may be a trailing space.
            const float lineWidth = last->x() + last->width();
            float offset = containerWidth - lineWidth;
            if (hAlign == 1) offset /= 2;
            l->setX(std::trunc(offset));
        }
    }

    auto result = SPCompiledSprite::create();
    result->addChild(lines);
    if (vAlign != 0) {
        // Unlike the horizontal offset, this one is in the result's units, hence the scale. A
        // height of 100 with two lines of 20 at scale 1.5 leaves 40, or 20 above when centred.
        float offset = height - scale * (static_cast<float>(lines->numChildren()) * lineHeight_);
        if (vAlign == 1) offset /= 2;
        lines->setY(std::trunc(offset));
    }
    if (border) {
        auto quad = [&](float qx, float qy, float qw, float qh) {
            auto q = SPQuad::create(qw, qh, color);
            q->setX(qx);
            q->setY(qy);
            result->addChild(q);
        };
        // One-unit edges drawn inside the box; the side edges are shortened by 2 so the corners
        // are not covered twice.
        quad(0, 0, width, 1);
        quad(0, height - 1, width, 1);
        quad(0, 1, 1, height - 2);
        quad(width - 1, 1, 1, height - 2);
    }
    return result;
}
