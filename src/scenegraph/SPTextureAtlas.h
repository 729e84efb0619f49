#pragma once
// Named regions of one texture, read from an atlas XML file ("TextureAtlas" with "imagePath",
// "SubTexture" with "name", "x", "y", "width", "height" and optional "frameX", "frameY",
// "frameWidth", "frameHeight", in pixels).
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "scenegraph/SPTexture.h"

class SPTextureAtlas : public platform::Object {
    PLATFORM_CLASS(SPTextureAtlas)
public:
    // Parses the XML when a name is given; the texture, when given, replaces the file's image.
    // Raises "FileNotFound" or "FileInvalid".
    static std::shared_ptr<SPTextureAtlas> create(const std::string& xmlName = {},
                                                  std::shared_ptr<SPTexture> texture = nullptr);
    static std::shared_ptr<SPTextureAtlas> atlasWithContentsOfFile(const std::string& xmlName) {
        return create(xmlName);
    }

    // A new texture of the region with its frame, or none for an unknown name.
    virtual std::shared_ptr<SPTexture> textureByName(const std::string& name);
    // The factory hook: subclasses hand out their own sub-texture class.
    virtual std::shared_ptr<SPTexture> createTextureWithRegion(const SPRectangle& region,
                                                               const std::shared_ptr<SPTexture>& texture);
    // Ordered by name, case-insensitively; an empty prefix matches nothing.
    std::vector<std::shared_ptr<SPTexture>> texturesStartingWith(const std::string& prefix);
    void addRegion(const SPRectangle& region, const std::string& name, std::optional<SPRectangle> frame = std::nullopt);
    void removeRegion(const std::string& name);
    std::size_t count() const { return regions_.size(); }
    const std::shared_ptr<SPTexture>& texture() const { return texture_; }
    const std::string& path() const { return path_; }
    std::optional<SPRectangle> regionNamed(const std::string& name) const;
    std::optional<SPRectangle> frameNamed(const std::string& name) const;

protected:
    // For subclasses' create(): the same as create() on an existing object.
    void init(const std::string& xmlName, std::shared_ptr<SPTexture> texture);

private:
    void parseAtlasXml(const std::string& name);
    std::shared_ptr<SPTexture> texture_;
    std::string path_;
    std::map<std::string, SPRectangle> regions_;
    std::map<std::string, SPRectangle> frames_;
};
