#pragma once
// GPU object names owned by CPU-side objects (meshes, textures). A name belongs to the
// context that made it: each context gets a new generation, and a name from an older
// generation reads as "not uploaded" and is never deleted. Names released while their
// context lives are queued and deleted by the renderer at its next frame, so objects may
// die on any path.

#include <cstdint>
#include <vector>

namespace engine::gpu {

enum class Kind { Texture, Framebuffer, Renderbuffer, Buffer, VertexArray };

// The generation of the live context, 0 when none.
uint32_t Generation();
// A new context became current (returns its generation) / the context is gone.
uint32_t BeginContext();
void EndContext();

struct Pending {
    Kind kind;
    uint32_t name;
};
// Queues `name` of `generation` for deletion when that context still lives.
void Release(Kind kind, uint32_t name, uint32_t generation);
// Takes the queued names (called by the renderer with its context current).
void TakePending(std::vector<Pending>& out);

// One GPU name held by an object. Copies start empty (a copy uploads its own).
class Handle {
public:
    explicit Handle(Kind kind) : kind_(kind) {}
    Handle(const Handle& o) : kind_(o.kind_) {}
    Handle& operator=(const Handle&) { return *this; }
    ~Handle() { Reset(); }

    // The name when it belongs to the live context, else 0.
    uint32_t Get() const { return name_ && generation_ == Generation() ? name_ : 0; }
    void Set(uint32_t name) {
        Reset();
        name_ = name;
        generation_ = Generation();
    }
    void Reset() {
        if (name_) Release(kind_, name_, generation_);
        name_ = 0;
    }

private:
    Kind kind_;
    uint32_t name_ = 0;
    uint32_t generation_ = 0;
};

// A version stamp of uploaded data, cleared by copies like Handle.
struct Stamp {
    uint64_t version = 0;
    uint32_t generation = 0;
    Stamp() = default;
    Stamp(const Stamp&) {}
    Stamp& operator=(const Stamp&) { return *this; }
    bool Matches(uint64_t v) const { return version == v && generation == Generation(); }
    void Set(uint64_t v) {
        version = v;
        generation = Generation();
    }
};

}  // namespace engine::gpu
