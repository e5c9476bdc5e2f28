// firmware-builder <folder>: writes the three shipped images into the folder. Run by the build.
#include "firmware/Catalogue.h"

#include <cstdio>
#include <fstream>
#include <string>

using namespace readerside::firmware;

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: firmware-builder <folder>\n");
        return 2;
    }
    for (const auto& entry : kCatalogue) {
        const std::string path = std::string(argv[1]) + "/" + std::string(entry.fileName);
        const auto image = buildCatalogueImage(entry);
        // Write beside and rename, so that a reader of the folder never sees half an image.
        const std::string temporary = path + ".part";
        {
            std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(image.data()),
                      static_cast<std::streamsize>(image.size()));
            if (!out) {
                std::fprintf(stderr, "firmware-builder: cannot write %s\n", temporary.c_str());
                return 1;
            }
        }
        if (std::rename(temporary.c_str(), path.c_str()) != 0) {
            std::fprintf(stderr, "firmware-builder: cannot rename to %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
