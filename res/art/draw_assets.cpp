// Draws the launcher's picture assets: the translucent window skin, the two
// button strips and the application icon. Everything is painted with cairo so
// the PNGs can be regenerated exactly (all "random" detail uses a fixed seed).
//
// Usage: veilpane-draw-assets RESDIR (writes RESDIR/png and RESDIR/icons)

#include "res/art/ico.h"
#include "res/art/icon.h"
#include "res/art/skin.h"
#include "res/art/strips.h"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s RESDIR\n", argc > 0 ? argv[0] : "veilpane-draw-assets");
        return 2;
    }
    try {
        const std::filesystem::path dir{argv[1]};
        std::filesystem::create_directories(dir / "png");
        art::WritePng(art::DrawSkin().get(), dir / "png/skin.png");
        art::WritePng(art::DrawMinimizeStrip().get(), dir / "png/minimize.png");
        art::WritePng(art::DrawCloseStrip().get(), dir / "png/close.png");
        art::WritePng(art::DrawIcon(256).get(), dir / "png/icon.png");
        std::filesystem::create_directories(dir / "icons");
        for (int size : {16, 32, 48, 64, 128})
            art::WritePng(art::DrawIcon(size).get(),
                          dir / "icons" / ("veilpane-" + std::to_string(size) + ".png"));
        art::WriteIconSvg(dir / "icons/veilpane.svg");
        {
            std::vector<art::Surface> sizes;
            std::vector<cairo_surface_t*> images;
            for (int size : {16, 24, 32, 48, 64, 128, 256})
                images.push_back(sizes.emplace_back(art::DrawIcon(size)).get());
            art::WriteIco(images, dir / "icons/veilpane.ico");
        }
        // The launcher's pictures at twice the pixels, for desktops scaled by 2; last, so
        // that nothing above changes. The window icon keeps one size: a window's icon
        // property cannot hold a larger one.
        art::SetPixelScale(2);
        art::WritePng(art::DrawSkin().get(), dir / "png/skin@2x.png");
        art::WritePng(art::DrawMinimizeStrip().get(), dir / "png/minimize@2x.png");
        art::WritePng(art::DrawCloseStrip().get(), dir / "png/close@2x.png");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "veilpane-draw-assets: %s\n", e.what());
        return 1;
    }
    return 0;
}
