// Media items made from CNode2D, CNode3D and CText.
#include "engine/assets/MediaFactory.h"

#include <memory>
#include <mutex>
#include <set>

#include "engine/assets/ArchivePaths.h"
#include "engine/assets/Text.h"
#include "engine/video/Node2D.h"
#include "engine/video/Node3D.h"

namespace {

// Text items are text objects, except the empty ones (".text2d"), which are 2D nodes: the
// factory remembers which is which so that each is released as what it is. The loader thread
// may make them while the main thread releases others.
struct STextNodes {
    std::mutex lock;
    std::set<void*> nodes;
};

void DeleteNode3D(void* object) {
    auto* node = static_cast<CNode3D*>(object);
    node->RemoveEffect(nullptr);
    delete node;
}

}  // namespace

CMediaLibrary::Factory MakeMediaFactory() {
    auto textNodes = std::make_shared<STextNodes>();
    CMediaLibrary::Factory factory;
    factory.emptyImage = [](const char*) -> void* { return new CNode2D(); };
    factory.image = [](const char* source) -> void* {
        auto* node = new CNode2D();
        node->Load(source);
        return node;
    };
    factory.emptyModel = [](const char*) -> void* { return new CNode3D(); };
    factory.model = [](const char* source, const char* password) -> void* {
        auto* node = new CNode3D();
        node->LoadModel(source, nullptr, password);
        node->SetVisible(false);
        return node;
    };
    factory.rectangle = [](const char* texture) -> void* {
        auto node = std::make_unique<CNode3D>();
        if (!node->Create(CNode3D::kKindRectangle, nullptr, nullptr, nullptr, texture)) {
            return nullptr;  // a rectangle that could not be made holds no object
        }
        node->SetVisible(false);
        return node.release();
    };
    factory.emptyText = [textNodes](const char*) -> void* {
        auto* node = new CNode2D();
        std::lock_guard<std::mutex> hold(textNodes->lock);
        textNodes->nodes.insert(node);
        return node;
    };
    factory.bitmapText = [](const char* image, const char* characters) -> void* {
        auto* text = new CText();
        text->SetBitmapFont(image, GetArchivePassword(), characters);
        return text;
    };
    factory.trueTypeText = [](const char* specification, int size) -> void* {
        auto* text = new CText();
        text->SetFont(specification, size);
        return text;
    };
    factory.release = [textNodes](int32_t kind, void* object) {
        if (object == nullptr) {
            return;
        }
        switch (kind) {
            case MEDIA_IMAGE: {
                auto* node = static_cast<CNode2D*>(object);
                node->RemoveEffect(nullptr);
                delete node;
                break;
            }
            case MEDIA_MODEL:
            case MEDIA_RECTANGLE3D:
            case MEDIA_NONE:
                DeleteNode3D(object);
                break;
            case MEDIA_TEXT: {
                std::unique_lock<std::mutex> hold(textNodes->lock);
                if (textNodes->nodes.erase(object) != 0) {
                    hold.unlock();
                    delete static_cast<CNode2D*>(object);
                } else {
                    hold.unlock();
                    delete static_cast<CText*>(object);
                }
                break;
            }
            default:
                // Composite and plain objects come from game code, which knows their types
                // and releases them itself.
                break;
        }
    };
    return factory;
}

void InstallMediaFactory(CMediaLibrary& library) {
    library.SetFactory(MakeMediaFactory());
}
