// The cross-built libraries do real work under Wine.
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <mimalloc.h>
#include <png.h>

#include <memory>
#include <sstream>
#include <string>

#include "resources/menu_images.h"
#include "test_support.h"

TEST(Dependencies, LibpngDecodesTheEmbeddedMenuImage) {
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_memory(&image, HelpImageData, HelpImageDataSize));
    image.format = PNG_FORMAT_RGBA;
    std::string pixels(PNG_IMAGE_SIZE(image), '\0');
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr));
    EXPECT_EQ(image.width, 16u);
    EXPECT_EQ(image.height, 16u);
    // The help sign is drawn on a disc: its centre is opaque.
    EXPECT_EQ(static_cast<unsigned char>(pixels[(8 * 16 + 8) * 4 + 3]), 255);
}

TEST(Dependencies, CppAllocationsGoThroughMimalloc) {
    auto text = std::make_unique<std::wstring>(1000, L'x');
    EXPECT_TRUE(mi_is_in_heap_region(text.get()));
    EXPECT_TRUE(mi_is_in_heap_region(text->data()));
}

TEST(Dependencies, LibcurlGetsABodyFromALoopbackServer) {
    int port = StartLoopbackServer(Reply(HttpReply("200 OK", "1.03", "")));
    ASSERT_NE(port, 0);

    std::string url = "http://127.0.0.1:" + std::to_string(port) + "/vantrel.vsn";
    std::string body;
    CURL* curl = curl_easy_init();
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, CollectBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 10L);
    EXPECT_EQ(curl_easy_perform(curl), CURLE_OK);
    curl_easy_cleanup(curl);
    StopLoopbackServer(port);
    EXPECT_EQ(body, "1.03");
    EXPECT_NE(std::string(curl_version()).find("Schannel"), std::string::npos);
}

TEST(Dependencies, LibcurlHasNoCaFileOrFolderOfItsOwn) {
    // With a CA file or folder set, libcurl has Schannel check certificates
    // against it instead of against Windows' own store, and no Windows has
    // the one of the machine that built the library.
    const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
    EXPECT_EQ(info->cainfo, nullptr) << info->cainfo;
    EXPECT_EQ(info->capath, nullptr) << info->capath;
}

// mimalloc commits its first 32 MiB segment whole unless told otherwise;
// the program asks it to commit only the pages in use.
TEST(Dependencies, MimallocCommitsOnlyWhatIsInUse) {
    auto text = std::make_unique<std::wstring>(1000, L'x');
    std::string committed;
    mi_stats_print_out(
        [](const char* line, void* out) {
            if (std::string(line).find("committed:") != std::string::npos) *static_cast<std::string*>(out) = line;
        },
        &committed);
    // The columns are peak, total, freed and current: "committed: 2.0 MiB ...".
    std::istringstream columns(committed.substr(committed.find(':') + 1));
    double peak = 0;
    std::string unit;
    ASSERT_TRUE(columns >> peak >> unit) << committed;
    double mib = unit == "GiB" ? peak * 1024 : unit == "MiB" ? peak : unit == "KiB" ? peak / 1024 : peak / 1048576;
    EXPECT_LT(mib, 16.0) << committed;
}
