// The cross-built libraries do real work under Wine.
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <mimalloc.h>
#include <png.h>
#include <winsock2.h>

#include <memory>
#include <string>
#include <thread>

#include "resources/menu_images.h"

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

static size_t Collect(char* data, size_t size, size_t count, void* out) {
    static_cast<std::string*>(out)->append(data, size * count);
    return size * count;
}

TEST(Dependencies, LibcurlGetsABodyFromALoopbackServer) {
    WSADATA wsa;
    ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &wsa), 0);
    SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    int length = sizeof(address);
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    listen(listener, 1);
    std::thread server([listener] {
        SOCKET client = accept(listener, nullptr, nullptr);
        char request[2048];
        recv(client, request, sizeof(request), 0);
        const char reply[] = "HTTP/1.1 200 OK\r\nContent-Length: 4\r\nConnection: close\r\n\r\n1.03";
        send(client, reply, sizeof(reply) - 1, 0);
        closesocket(client);
    });

    std::string url = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/vantrel.vsn";
    std::string body;
    CURL* curl = curl_easy_init();
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 10L);
    EXPECT_EQ(curl_easy_perform(curl), CURLE_OK);
    curl_easy_cleanup(curl);
    server.join();
    closesocket(listener);
    WSACleanup();
    EXPECT_EQ(body, "1.03");
    EXPECT_NE(std::string(curl_version()).find("Schannel"), std::string::npos);
}
