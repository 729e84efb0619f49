#pragma once
// The scene shown while the game logs in: the launch image and a "Loading Data..." line, both
// native views in the game object's overlay layer over an empty scene. Switching the scene away
// clears that layer, so they go with it.
#include <memory>
#include <string>

#include "game/session/QVScene.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

class QVLoadingScene : public QVScene {
    PLATFORM_CLASS(QVLoadingScene)
public:
    // The languages the loading line is offered in.
    static constexpr const char* kOfferedLanguages = "en-US fr-FR de-DE it-IT es-ES pt-BR";
    static constexpr const char* kLabelFont = "EurostileBold";

    static std::shared_ptr<QVLoadingScene> create() { return platform::makeObject<QVLoadingScene>(); }
    void initWithWidth(float width, float height, const platform::Value& parameters) override;

    // Switches the shared localizer to the locale and translates the loading line.
    static std::string getLocalizedLoadingDataStringForLocale(const std::string& locale);

    const std::shared_ptr<platform::ui::Label>& loadingLabel() const { return loadingLabel_; }
    void setLoadingLabel(std::shared_ptr<platform::ui::Label> label) { loadingLabel_ = std::move(label); }
    const std::shared_ptr<platform::ui::ImageView>& launchImageView() const { return launchImageView_; }

private:
    std::shared_ptr<platform::ui::Label> loadingLabel_;
    std::shared_ptr<platform::ui::ImageView> launchImageView_;
};
