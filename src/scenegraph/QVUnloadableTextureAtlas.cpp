/*
 * Finds a texture by name and loads the atlas that holds it only at that moment. atlasTexture has
 * initAtlases build the name index from XML on first use, looks up the atlas name, gets the atlas
 * from atlasNamed and asks it for the texture. The index is one static object, filled by the XML
 * delegate through appendAtlasName and setFileName. The atlas table and each atlas's texture table
 * are lookups that own nothing, so callers must keep the returned texture to keep its atlas
 * loaded.
 */
#include "scenegraph/QVUnloadableTextureAtlas.h"

#include <expat.h>

#include <cstring>
#include <map>
#include <optional>
#include <vector>

#include "platform/Bundle.h"
#include "platform/Log.h"
#include "platform/ClassInfo.h"
#include "scenegraph/SPException.h"
#include "scenegraph/SPXmlAttributes.h"

PLATFORM_CLASS_IMPL(QVUnloadableTextureAtlas, SPTextureAtlas)
PLATFORM_CLASS_IMPL(QVRefCountedSubTexture, SPSubTexture)

namespace {
struct AtlasIndex {
    std::optional<std::vector<std::string>> atlasNames;
    // Exists once the index is built.
    std::optional<XKWeakDictionary<std::string, QVUnloadableTextureAtlas>> loadedAtlases;
    std::map<std::string, std::string> textureIndex;
};

AtlasIndex& index() {
    static AtlasIndex instance;
    return instance;
}

// Reads the index files: "TextureAtlasName" lists an atlas, "TextureAtlas" starts an atlas's
// regions (named by its image path up to the first "."), "SubTexture" names one of them.
struct QVMediaXMLParserDelegate {
    // No end handler clears this, so it stays set until the next TextureAtlas element; parsing
    // each file with a new delegate keeps it from reaching the next file.
    std::optional<std::string> curAtlasName;

    static void startElement(void* data, const XML_Char* element, const XML_Char** attrs) {
        auto* self = static_cast<QVMediaXMLParserDelegate*>(data);
        if (std::strcmp(element, "TextureAtlasName") == 0) {
            if (const char* name = SPXml::attribute(attrs, "name"))
                QVUnloadableTextureAtlas::appendAtlasName(name);
            else
                platform::logWarning("Atlas index: TextureAtlasName without a name skipped");
        } else if (std::strcmp(element, "TextureAtlas") == 0) {
            const char* imagePath = SPXml::attribute(attrs, "imagePath");
            const std::string path = imagePath ? imagePath : "";
            // initWithName later appends ".xml" to this value, so an atlas file must be named
            // after its image: "ui.png" and "ui.hd.png" both give "ui". Without a dot, find
            // returns npos and the whole path is kept.
            self->curAtlasName = path.substr(0, path.find('.'));
        } else if (std::strcmp(element, "SubTexture") == 0) {
            const char* name = SPXml::attribute(attrs, "name");
            if (!name || !self->curAtlasName) {
                platform::logWarning("Atlas index: SubTexture %s outside an atlas or without a name skipped",
                                     name ? name : "");
                return;
            }
            QVUnloadableTextureAtlas::setFileName(name, *self->curAtlasName);
        }
    }

    // A missing file adds nothing; a malformed one adds what came before the fault.
    void parseBundleFile(const std::string& fileName) {
        auto xml = platform::Bundle::main().contentsOfResource(fileName);
        if (!xml) return;
        XML_Parser parser = XML_ParserCreate(nullptr);
        XML_SetUserData(parser, this);
        XML_SetStartElementHandler(parser, startElement);
        if (XML_Parse(parser, xml->data(), static_cast<int>(xml->size()), XML_TRUE) != XML_STATUS_OK)
            platform::logWarning("Atlas index: %s is not well-formed: %s", fileName.c_str(),
                                 XML_ErrorString(XML_GetErrorCode(parser)));
        XML_ParserFree(parser);
    }
};
}  // namespace

void QVUnloadableTextureAtlas::appendAtlasName(const std::string& atlasName) {
    auto& names = index().atlasNames;
    if (!names) names.emplace();
    names->push_back(atlasName);
}

void QVUnloadableTextureAtlas::setFileName(const std::string& textureName, const std::string& atlasName) {
    // A texture name found in two atlases belongs to the one parsed last.
    index().textureIndex[textureName] = atlasName;
}

void QVUnloadableTextureAtlas::initAtlases() {
    auto& idx = index();
    if (idx.loadedAtlases) return;
    QVMediaXMLParserDelegate().parseBundleFile("texture_atlas_names.xml");
    idx.loadedAtlases.emplace();
    // Entries made through setFileName before the build are dropped here, while names added by
    // appendAtlasName are kept and indexed below.
    idx.textureIndex.clear();
    // A copy, since a TextureAtlasName element inside an atlas file would append to the stored
    // vector during the loop.
    const std::vector<std::string> names = idx.atlasNames ? *idx.atlasNames : std::vector<std::string>{};
    for (const auto& name : names) QVMediaXMLParserDelegate().parseBundleFile(name + ".xml");
}

void QVUnloadableTextureAtlas::resetForTesting() { index() = AtlasIndex(); }

std::shared_ptr<QVUnloadableTextureAtlas> QVUnloadableTextureAtlas::atlasNamed(const std::string& atlasName) {
    initAtlases();
    auto& loaded = *index().loadedAtlases;
    if (auto atlas = loaded.objectForKey(atlasName)) return atlas;
    // When loading throws, nothing is stored, so the next request for the name tries again.
    auto atlas = initWithName(atlasName);
    loaded.setObject(atlas, atlasName);
    return atlas;
}

std::shared_ptr<SPTexture> QVUnloadableTextureAtlas::atlasTexture(const std::string& textureName) {
    initAtlases();
    auto it = index().textureIndex.find(textureName);
    if (it == index().textureIndex.end()) return nullptr;
    try {
        // The atlas pointer is a temporary: after this statement the atlas lives on through its
        // sub-textures, and one loaded for a name it turns out not to have is unloaded at once.
        return atlasNamed(it->second)->textureByName(textureName);
    } catch (const SPException& e) {
        // A broken atlas file must not take the caller down; the name reads as missing.
        platform::logError("Could not load texture atlas %s: %s", it->second.c_str(), e.what());
        return nullptr;
    }
}

std::string QVUnloadableTextureAtlas::loadedAtlasStats() {
    std::string text = "Currently loaded atlas stats:\n";
    // Reporting does not build the index, so before the first lookup the text is just the heading.
    if (!index().loadedAtlases) return text;
    for (const auto& atlas : index().loadedAtlases->allValues()) text += atlas->stats();
    return text;
}

std::shared_ptr<QVUnloadableTextureAtlas> QVUnloadableTextureAtlas::initWithName(const std::string& name) {
    auto atlas = std::make_shared<QVUnloadableTextureAtlas>();
    atlas->init(name + ".xml", nullptr);
    // Set after init, so an atlas whose init throws has an empty name and its destructor logs no
    // unloading.
    atlas->name_ = name;
    platform::logInfo("Loading texture atlas: %s", name.c_str());
    return atlas;
}

QVUnloadableTextureAtlas::~QVUnloadableTextureAtlas() {
    if (!name_.empty()) platform::logInfo("Unloading texture atlas: %s", name_.c_str());
}

std::shared_ptr<SPTexture> QVUnloadableTextureAtlas::textureByName(const std::string& textureName) {
    if (auto texture = textures_.objectForKey(textureName)) return texture;
    auto texture = SPTextureAtlas::textureByName(textureName);
    if (texture) textures_.setObject(texture, textureName);
    return texture;
}

std::shared_ptr<SPTexture> QVUnloadableTextureAtlas::createTextureWithRegion(const SPRectangle& region,
                                                                             const std::shared_ptr<SPTexture>& texture) {
    // The atlas hands itself over as a strong reference; its own textures_ points back weakly, so
    // no ownership cycle forms.
    return QVRefCountedSubTexture::initWithRegion(region, texture, sharedAs<QVUnloadableTextureAtlas>());
}

std::string QVUnloadableTextureAtlas::stats() const {
    std::string text = "Atlas \"" + name_ + "\":\n";
    for (const auto& textureName : textures_.allKeys()) text += "    Texture: \"" + textureName + "\"\n";
    return text;
}

std::shared_ptr<QVRefCountedSubTexture> QVRefCountedSubTexture::initWithRegion(const SPRectangle& region,
                                                                               const std::shared_ptr<SPTexture>& texture,
                                                                               std::shared_ptr<QVUnloadableTextureAtlas> atlas) {
    if (!texture) return nullptr;
    auto sub = std::make_shared<QVRefCountedSubTexture>();
    // The qualified call is needed because this class's static initWithRegion hides the inherited
    // one.
    sub->SPSubTexture::initWithRegion(region, texture);
    sub->atlas_ = std::move(atlas);
    return sub;
}
