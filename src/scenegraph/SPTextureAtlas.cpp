/*
 * Keeps named rectangles of one texture and builds a sub-texture for a name on request. When a
 * file name is given, expat runs over the XML, and its start-element callback loads the image if
 * there is none yet and records each region in the atlas. Regions and optional frames sit in two
 * maps under the same names, and a lookup joins them again. The texture has to be known before the
 * first region is parsed, because pixel coordinates are divided by its scale.
 */
#include "scenegraph/SPTextureAtlas.h"

#include <expat.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <iterator>

#include "scenegraph/SPException.h"
#include "scenegraph/SPStage.h"
#include "scenegraph/SPXmlAttributes.h"

PLATFORM_CLASS_IMPL(SPTextureAtlas, platform::Object)

std::shared_ptr<SPTextureAtlas> SPTextureAtlas::create(const std::string& xmlName, std::shared_ptr<SPTexture> texture) {
    auto atlas = std::make_shared<SPTextureAtlas>();
    atlas->init(xmlName, std::move(texture));
    return atlas;
}

void SPTextureAtlas::init(const std::string& xmlName, std::shared_ptr<SPTexture> texture) {
    // Must be set before parsing: startElement() loads the file's image only if it finds no
    // texture here.
    texture_ = std::move(texture);
    if (!xmlName.empty()) parseAtlasXml(xmlName);
}

std::shared_ptr<SPTexture> SPTextureAtlas::textureByName(const std::string& name) {
    auto it = regions_.find(name);
    if (it == regions_.end() || !texture_) return nullptr;
    auto t = createTextureWithRegion(it->second, texture_);
    // A name without a frame passes an empty optional.
    if (t) t->setFrame(frameNamed(name));
    return t;
}

std::shared_ptr<SPTexture> SPTextureAtlas::createTextureWithRegion(const SPRectangle& region,
                                                                   const std::shared_ptr<SPTexture>& texture) {
    return SPSubTexture::create(region, texture);
}

std::vector<std::shared_ptr<SPTexture>> SPTextureAtlas::texturesStartingWith(const std::string& prefix) {
    std::vector<std::string> names;
    if (prefix.empty()) return {};
    // This match is case-sensitive, unlike the sort below: "walk_" finds "walk_1" but not
    // "Walk_1".
    for (const auto& [name, region] : regions_)
        if (name.compare(0, prefix.size(), prefix) == 0) names.push_back(name);
    auto lower = [](std::string s) {
        // The unsigned char parameter keeps bytes above 127 from reaching tolower() as negative
        // values, which would be undefined.
        std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
        return s;
    };
    // Digits compare as characters, so "walk_10" comes before "walk_2". Names differing only in
    // case keep the map's byte order because the sort is stable.
    std::stable_sort(names.begin(), names.end(), [&](const auto& a, const auto& b) { return lower(a) < lower(b); });
    std::vector<std::shared_ptr<SPTexture>> out;
    for (const auto& n : names) out.push_back(textureByName(n));
    return out;
}

void SPTextureAtlas::addRegion(const SPRectangle& region, const std::string& name, std::optional<SPRectangle> frame) {
    regions_[name] = region;
    if (frame) frames_[name] = *frame;
}

void SPTextureAtlas::removeRegion(const std::string& name) {
    regions_.erase(name);
    // Dropped along with the region, so that a later region of the same name added without a frame
    // does not inherit this one.
    frames_.erase(name);
}

std::optional<SPRectangle> SPTextureAtlas::regionNamed(const std::string& name) const {
    auto it = regions_.find(name);
    return it == regions_.end() ? std::nullopt : std::optional<SPRectangle>(it->second);
}

std::optional<SPRectangle> SPTextureAtlas::frameNamed(const std::string& name) const {
    auto it = frames_.find(name);
    return it == frames_.end() ? std::nullopt : std::optional<SPRectangle>(it->second);
}

namespace {
// Lives on the stack of parseAtlasXml() for one parse. The texture member points at the atlas's
// own texture_, so an image loaded by the callback lands there directly.
struct ParseState {
    SPTextureAtlas* atlas;
    std::shared_ptr<SPTexture>* texture;
    std::string directory;
    std::exception_ptr error;
    XML_Parser parser;
};

using SPXml::attribute;
using SPXml::number;

void startElement(void* data, const XML_Char* element, const XML_Char** attrs) {
    auto* state = static_cast<ParseState*>(data);
    try {
        if (std::strcmp(element, "TextureAtlas") == 0) {
            if (!*state->texture) {
                const char* imagePath = attribute(attrs, "imagePath");
                *state->texture = SPTexture::textureWithContentsOfFile(state->directory + (imagePath ? imagePath : ""));
            }
        } else if (std::strcmp(element, "SubTexture") == 0) {
            if (!*state->texture) SPException::raise("FileInvalid", "texture atlas has no texture before its regions");
            // Pixels are divided by the texture's scale: at scale 2, a width of 64 in the file
            // becomes 32.
            const float s = (*state->texture)->scale();
            const char* name = attribute(attrs, "name");
            const SPRectangle region(number(attrs, "x") / s, number(attrs, "y") / s, number(attrs, "width") / s,
                                     number(attrs, "height") / s);
            const SPRectangle frame(number(attrs, "frameX") / s, number(attrs, "frameY") / s,
                                    number(attrs, "frameWidth") / s, number(attrs, "frameHeight") / s);
            std::optional<SPRectangle> f;
            // A frame with zero width or height counts as no frame.
            if (frame.width != 0 && frame.height != 0) f = frame;
            state->atlas->addRegion(region, name ? name : "", f);
        }
    } catch (...) {
        // Exceptions must not cross the parser's C frames: stop it and raise afterwards.
        state->error = std::current_exception();
        // XML_FALSE makes the stop final, so XML_Parse() returns with an error status instead of a
        // suspended one.
        XML_StopParser(state->parser, XML_FALSE);
    }
}
}  // namespace

void SPTextureAtlas::parseAtlasXml(const std::string& name) {
    auto path = SPUtils::absolutePathToFile(name, SPStage::contentScaleFactor());
    if (!path) SPException::raise("FileNotFound", "file not found: " + name);
    path_ = *path;
    std::ifstream in(path_, std::ios::binary);
    const std::string xml((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

    XML_Parser parser = XML_ParserCreate(nullptr);
    ParseState state{this, &texture_, {}, nullptr, parser};
    const auto slash = path_.find_last_of('/');
    // Keeps the trailing slash, so imagePath can simply be appended: "gfx/ui/atlas.xml" gives
    // "gfx/ui/".
    if (slash != std::string::npos) state.directory = path_.substr(0, slash + 1);
    XML_SetUserData(parser, &state);
    XML_SetStartElementHandler(parser, startElement);
    const XML_Status status = XML_Parse(parser, xml.data(), static_cast<int>(xml.size()), XML_TRUE);
    // Read before the parser is freed, as the message below still needs it.
    const int code = static_cast<int>(XML_GetErrorCode(parser));
    XML_ParserFree(parser);
    // Checked before the status, because a stopped parser also reports failure and would hide the
    // original exception behind "FileInvalid".
    if (state.error) std::rethrow_exception(state.error);
    // The stream buffer iterators leave the stream's state flags alone, so a bad stream here means
    // that the file could not be opened.
    if (status != XML_STATUS_OK || !in)
        SPException::raise("FileInvalid", "could not parse texture atlas " + name + ". Error code: " +
                                              std::to_string(code) + ", domain: XMLParserErrorDomain");
}
