#include "shell/config/app_config.h"

AppContext build_app_context(AssetTable assets)
{
    // The front end ships the icon; a missing one is reported by the tray, which needs it.
    std::vector<std::uint8_t> icon
        = asset_get(assets, "/app-icon.png").value_or(std::vector<std::uint8_t> {});
    return AppContext { .assets = std::move(assets), .icon_png = std::move(icon) };
}
