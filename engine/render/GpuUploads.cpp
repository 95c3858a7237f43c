// The GL side's state and uploads: the cached GL state (blending, depth, culling, the bound
// texture), textures and render targets made and refreshed on first use, mesh vertex and
// index buffers uploaded when a mesh's version changes, and the immediate stream's flush.

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/core/Log.h"
#include "engine/graphics/Mesh.h"
#include "engine/render/Material.h"
#include "engine/render/RenderBackend.h"

namespace engine {

// Channels outside 0 to 1 are clamped, then scaled and rounded, with red in the lowest byte. On a
// little-endian machine the bytes lie in memory as r, g, b, a, the order vertex attribute 3 reads
// them in. For example (1, 0.5, 0, 1) gives 255, 128, 0, 255, packed as 0xFF0080FF.
uint32_t PackColor(const Color& c) {
    auto b = [](float v) { return uint32_t(std::lround(Mathf::Clamp01(v) * 255.0f)); };
    return b(c.r) | (b(c.g) << 8) | (b(c.b) << 16) | (b(c.a) << 24);
}

// ---------------------------------------------------------------------------------------
// Cached GL state

void RenderBackend::BindMainTarget() {
    // Framebuffer 0 is the context's default one. The viewport is not part of a framebuffer's
    // state, so it has to be set again after drawing into a target of another size.
    glBindFramebuffer(GL_FRAMEBUFFER, offscreen_ ? mainFbo_ : 0);
    glViewport(0, 0, width_, height_);
}

void RenderBackend::UseProgram() { glUseProgram(program_.id); }

void RenderBackend::SetBlend(BlendMode mode) {
    int m = static_cast<int>(mode);
    // The cached value stands for what GL currently has, so blending changed by a direct GL call
    // would make this early return skip a needed switch.
    if (m == blend_) return;
    blend_ = m;
    if (mode == BlendMode::Opaque) {
        glDisable(GL_BLEND);
    } else {
        glEnable(GL_BLEND);
        // Additive adds the source colour scaled by its alpha and leaves the destination's alpha
        // as it was. The alpha blend below accumulates coverage instead: 0.5 drawn over 0.5 gives
        // 0.5 + 0.5 * 0.5 = 0.75.
        if (mode == BlendMode::Additive) glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE, GL_ZERO, GL_ONE);
        else glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    }
}

// Test and write are cached separately, so switching one costs a single GL call. The write mask
// also governs glClear: depth must be writable for a depth clear to take effect.
void RenderBackend::SetDepth(bool test, bool write) {
    if (int(test) != depthTest_) {
        depthTest_ = test;
        if (test) glEnable(GL_DEPTH_TEST);
        else glDisable(GL_DEPTH_TEST);
    }
    if (int(write) != depthWrite_) {
        depthWrite_ = write;
        glDepthMask(write ? GL_TRUE : GL_FALSE);
    }
}

void RenderBackend::SetCull(bool enabled, bool frontClockwise) {
    if (int(enabled) != cull_) {
        cull_ = enabled;
        if (enabled) glEnable(GL_CULL_FACE);
        else glDisable(GL_CULL_FACE);
    }
    // Front faces wind clockwise on screen (the engine's left-handed convention).
    if (int(frontClockwise) != frontCw_) {
        frontCw_ = frontClockwise;
        glFrontFace(frontClockwise ? GL_CW : GL_CCW);
    }
}

// ---------------------------------------------------------------------------------------
// Uploads

void RenderBackend::BindTexture(Texture* texture) {
    // A null texture falls back to the shared white one, so untextured draws still have a texture
    // to sample.
    if (!texture) texture = Texture2D::WhiteTexture().get();
    GLuint name = texture->glTexture.Get();
    auto* t2d = dynamic_cast<Texture2D*>(texture);
    auto* rt = t2d ? nullptr : dynamic_cast<RenderTexture*>(texture);
    // Stale means no GL name yet, or contents uploaded from another version than the texture has
    // now.
    bool stale = !name || !texture->uploaded.Matches(texture->version());
    if (rt && name && rt->cpuPixels.empty()) stale = false;  // drawn by cameras: contents live on the GPU
    if (stale) {
        if (!name) {
            glGenTextures(1, &name);
            texture->glTexture.Set(name);
        }
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, name);
        // Each direct bind records the name here, otherwise the shortcut at the end of this method
        // would trust a wrong binding.
        boundTexture_ = name;
        const void* data = nullptr;
        if (t2d && !t2d->rawData().empty()) data = t2d->rawData().data();
        // CPU pixels are used when they cover the whole picture: 64 x 32 needs 8192 entries. With
        // fewer, data stays null and GL allocates storage with undefined contents.
        if (rt && rt->cpuPixels.size() >= size_t(rt->width()) * rt->height() * 4) data = rt->cpuPixels.data();
        bool mip = t2d && texture->filterMode == FilterMode::Bilinear;
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, std::max(1, texture->width()),
                     std::max(1, texture->height()), 0, GL_RGBA, GL_UNSIGNED_BYTE, data);
        if (mip) glGenerateMipmap(GL_TEXTURE_2D);
        GLint mag = texture->filterMode == FilterMode::Point ? GL_NEAREST : GL_LINEAR;
        // A mipmapping filter needs a complete mip chain, so it is chosen just when one was
        // generated above. GL's default minifying filter expects mipmaps too, which is why the
        // others are set explicitly.
        GLint min = texture->filterMode == FilterMode::Point ? GL_NEAREST
                                                             : (mip ? GL_LINEAR_MIPMAP_NEAREST : GL_LINEAR);
        GLint wrap = texture->wrapMode == TextureWrapMode::Clamp ? GL_CLAMP_TO_EDGE : GL_REPEAT;
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, min);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, mag);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
        texture->uploaded.Set(texture->version());
        return;
    }
    if (name != boundTexture_) {
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, name);
        boundTexture_ = name;
    }
}

// On success the target's framebuffer is left bound, with the viewport still the caller's to set.
// When the completeness check fails, the main target is bound again before returning.
bool RenderBackend::PrepareRenderTarget(RenderTexture& target) {
    GLuint tex = target.glTexture.Get();
    GLuint fbo = target.glFramebuffer.Get();
    bool sized = target.allocatedWidth == target.width() && target.allocatedHeight == target.height();
    if (tex && fbo && sized) {
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        return true;
    }
    if (!tex) {
        glGenTextures(1, &tex);
        target.glTexture.Set(tex);
    }
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, tex);
    boundTexture_ = tex;
    // Allocating anew under the same name serves both first use and a resize, and discards the
    // earlier picture.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, target.width(), target.height(), 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // Marks the current version as uploaded, so BindTexture samples what was drawn rather than
    // specifying the texture again.
    target.uploaded.Set(target.version());
    if (!fbo) {
        glGenFramebuffers(1, &fbo);
        target.glFramebuffer.Set(fbo);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex, 0);
    // The format is 24-bit depth with 8-bit stencil whatever positive depth was asked for.
    if (target.depth() > 0) {
        GLuint depth = target.glDepth.Get();
        if (!depth) {
            glGenRenderbuffers(1, &depth);
            target.glDepth.Set(depth);
        }
        glBindRenderbuffer(GL_RENDERBUFFER, depth);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, target.width(), target.height());
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth);
    }
    target.allocatedWidth = target.width();
    target.allocatedHeight = target.height();
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        Log::Errorf("Renderer: render texture \"{}\" ({}x{}) cannot be drawn into", target.name,
                    target.width(), target.height());
        BindMainTarget();
        return false;
    }
    return true;
}

// The mesh is const, but its gpuState is a cache updated here. True means there is at least one
// whole triangle to draw.
bool RenderBackend::PrepareMesh(const Mesh& mesh) {
    auto& g = mesh.gpuState;
    if (g.vao.Get() && g.uploaded.Matches(mesh.version())) return g.indexCount > 0;
    const size_t n = mesh.vertices.size();
    // Indices in range only; a mesh with a bad index draws nothing rather than reading past
    // its arrays.
    for (int i : mesh.triangles)
        if (i < 0 || size_t(i) >= n) {
            // Recording the version lets the test at the top turn away a mesh that already has
            // buffers, without scanning its indices again until it changes.
            g.uploaded.Set(mesh.version());
            g.indexCount = 0;
            return false;
        }
    GLuint vao = g.vao.Get(), vbo = g.vbo.Get(), ibo = g.ibo.Get();
    if (!vao) {
        glGenVertexArrays(1, &vao);
        g.vao.Set(vao);
        glGenBuffers(1, &vbo);
        g.vbo.Set(vbo);
        glGenBuffers(1, &ibo);
        g.ibo.Set(ibo);
    }
    // The vertex array comes first because it records the attribute setup and the index buffer
    // binding that follow.
    glBindVertexArray(vao);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    // An optional array counts only when it has one entry per vertex; otherwise its attribute is
    // switched off.
    const bool hasN = mesh.normals.size() == n, hasUV = mesh.uv.size() == n, hasC = mesh.colors.size() == n;
    // The arrays lie one after another, not interleaved. With 12-byte Vector3 and 8-byte Vector2,
    // four vertices with everything put positions at 0, normals at 48, uv at 96 and colours at
    // 128, 144 bytes in all. The offsets below must follow this same order.
    size_t bytes = n * sizeof(Vector3) * (hasN ? 2 : 1) + (hasUV ? n * sizeof(Vector2) : 0) +
                   (hasC ? n * sizeof(uint32_t) : 0);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(bytes), nullptr, GL_STATIC_DRAW);
    size_t offset = 0;
    glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(n * sizeof(Vector3)), mesh.vertices.data());
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 0, nullptr);
    offset += n * sizeof(Vector3);
    if (hasN) {
        glBufferSubData(GL_ARRAY_BUFFER, GLintptr(offset), GLsizeiptr(n * sizeof(Vector3)),
                        mesh.normals.data());
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, 0, reinterpret_cast<void*>(offset));
        offset += n * sizeof(Vector3);
    } else {
        // The vertex array remembers attributes from an earlier version that had normals, so they
        // must be turned off. A disabled attribute takes the context's current constant value,
        // which FlushImmediate sets for this slot.
        glDisableVertexAttribArray(1);
    }
    if (hasUV) {
        glBufferSubData(GL_ARRAY_BUFFER, GLintptr(offset), GLsizeiptr(n * sizeof(Vector2)), mesh.uv.data());
        glEnableVertexAttribArray(2);
        glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, 0, reinterpret_cast<void*>(offset));
        offset += n * sizeof(Vector2);
    } else {
        glDisableVertexAttribArray(2);
    }
    if (hasC) {
        std::vector<uint32_t> packed(n);
        for (size_t i = 0; i < n; ++i)
            packed[i] = PackColor(mesh.colors[i]);
        glBufferSubData(GL_ARRAY_BUFFER, GLintptr(offset), GLsizeiptr(n * sizeof(uint32_t)), packed.data());
        glEnableVertexAttribArray(3);
        // Normalised bytes reach the shader as 0 to 1, undoing PackColor's scaling.
        glVertexAttribPointer(3, 4, GL_UNSIGNED_BYTE, GL_TRUE, 0, reinterpret_cast<void*>(offset));
    } else {
        glDisableVertexAttribArray(3);
    }
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(mesh.triangles.size() * sizeof(int)),
                 mesh.triangles.data(), GL_STATIC_DRAW);
    // Leftover indices that form no whole triangle are dropped: 7 indices count as 6.
    g.indexCount = int(mesh.triangles.size() / 3 * 3);
    g.uploaded.Set(mesh.version());
    return g.indexCount > 0;
}

// The whole stream is drawn with whatever program, texture, blend and depth state is set now. The
// setters above do not flush, so pending vertices must be flushed before that state changes.
void RenderBackend::FlushImmediate() {
    if (imm_.empty()) return;
    glBindVertexArray(immVao_);
    glBindBuffer(GL_ARRAY_BUFFER, immVbo_);
    size_t bytes = imm_.size() * sizeof(ImmVertex);
    if (bytes > immCapacity_) {
        // Capacity is in bytes and at least doubles, so a growing stream reallocates rarely: from
        // 1000, a need of 1200 gives 2000 and a need of 5000 gives 5000.
        immCapacity_ = std::max(bytes, immCapacity_ * 2);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(immCapacity_), nullptr, GL_STREAM_DRAW);
    } else {
        // Orphans the old storage so the driver need not wait for earlier draws.
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(immCapacity_), nullptr, GL_STREAM_DRAW);
    }
    glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(bytes), imm_.data());
    // Constant attributes for arrays the immediate layout lacks.
    glVertexAttrib3f(1, 0, 0, -1);
    glDrawArrays(GL_TRIANGLES, 0, GLsizei(imm_.size()));
    stats.drawCalls++;
    stats.triangles += int(imm_.size() / 3);
    // Emptied after the draw, so the next flush does not repeat these triangles.
    imm_.clear();
}

}  // namespace engine
