#pragma once
// Atlases loaded on demand and unloaded when nothing uses them. An index from texture name to
// atlas name is built once from the bundle's "texture_atlas_names.xml" and the atlas files it
// lists. Atlases and their sub-textures are held weakly everywhere except by the sub-textures,
// which hold their atlas: an atlas lives exactly as long as some sub-texture made from it.
#include <memory>
#include <string>

#include "platform/XKWeakCollections.h"
#include "scenegraph/SPTextureAtlas.h"

class QVUnloadableTextureAtlas : public SPTextureAtlas {
    PLATFORM_CLASS(QVUnloadableTextureAtlas)
public:
    // Loads "<name>.xml" and its image. Raises the core atlas's "FileNotFound" or "FileInvalid".
    static std::shared_ptr<QVUnloadableTextureAtlas> initWithName(const std::string& name);
    ~QVUnloadableTextureAtlas() override;

    // The sub-texture of that name from whichever atlas holds it, loading the atlas when needed;
    // none when no atlas holds the name or its atlas cannot be loaded.
    static std::shared_ptr<SPTexture> atlasTexture(const std::string& textureName);
    // The loaded atlas of that name, or a newly loaded one.
    static std::shared_ptr<QVUnloadableTextureAtlas> atlasNamed(const std::string& atlasName);
    // Builds the index once.
    static void initAtlases();
    static void appendAtlasName(const std::string& atlasName);
    static void setFileName(const std::string& textureName, const std::string& atlasName);
    static std::string loadedAtlasStats();
    // Forgets the index and the loaded atlases (they stay alive while used).
    static void resetForTesting();

    const std::string& name() const { return name_; }
    // While a sub-texture of a name lives, every request for the name returns it.
    std::shared_ptr<SPTexture> textureByName(const std::string& textureName) override;
    std::shared_ptr<SPTexture> createTextureWithRegion(const SPRectangle& region,
                                                       const std::shared_ptr<SPTexture>& texture) override;
    std::string stats() const;

private:
    std::string name_;
    XKWeakDictionary<std::string, SPTexture> textures_;
};

// A region of an unloadable atlas; keeps its atlas loaded.
class QVRefCountedSubTexture : public SPSubTexture {
    PLATFORM_CLASS(QVRefCountedSubTexture)
public:
    static std::shared_ptr<QVRefCountedSubTexture> initWithRegion(const SPRectangle& region,
                                                                  const std::shared_ptr<SPTexture>& texture,
                                                                  std::shared_ptr<QVUnloadableTextureAtlas> atlas);
    const std::shared_ptr<QVUnloadableTextureAtlas>& atlas() const { return atlas_; }

private:
    std::shared_ptr<QVUnloadableTextureAtlas> atlas_;
};
