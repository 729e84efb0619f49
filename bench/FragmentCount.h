// Counts the fragments a frame writes, for the overdraw figure (fragments per screen pixel): the
// benchmark's own definitions of the GL draw calls stand in front of the driver's, and while
// counting is on they add each triangle's area on screen, clipped to the viewport and the scissor
// box, before passing the call on. Buffer objects are shadowed, since ES 1.1 cannot read them back.
// Include it in one translation unit of a benchmark only.
#pragma once

#include <GLES/gl.h>
#include <dlfcn.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <unordered_map>
#include <vector>

namespace qvbench::fragments {

// Shared by the counting functions and the GL wrappers below. The totals change only while
// counting is on; the buffer copies and bindings are kept up to date all the time.
struct State {
    bool counting = false;
    double written = 0;
    // The same, by the GL texture bound for the draw (0: untextured).
    std::unordered_map<GLuint, double> byTexture;
    // Contents by buffer name. They are recorded even while counting is off, since a draw after
    // start() may use geometry uploaded long before it.
    std::unordered_map<GLuint, std::vector<std::uint8_t>> buffers;
    GLuint arrayBuffer = 0, elementBuffer = 0;
};
inline State& state() {
    static State s;
    return s;
}

// Starts counting from zero.
inline void start() { state().counting = true, state().written = 0, state().byTexture.clear(); }
// Stops counting; gives the fragments written since start().
inline double stop() {
    // The totals stay readable after this, byTexture() included, until the next start() clears
    // them.
    state().counting = false;
    return state().written;
}
// The fragments written since start() by the texture the draws sampled (0: untextured).
inline const std::unordered_map<GLuint, double>& byTexture() { return state().byTexture; }

// Finds the next definition of the name after this program's own. Calling the GL function by its
// plain name from a wrapper would enter the wrapper again and never reach the driver.
template <typename F>
F real(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

using Vec = std::array<double, 2>;

// Area of the triangle inside the rectangle [x0, x1] x [y0, y1] (polygon clipping, then the
// shoelace sum).
inline double clippedArea(const Vec& a, const Vec& b, const Vec& c, double x0, double y0, double x1, double y1) {
    // Each clip pass cuts the polygon by one edge of the rectangle and feeds the next. The
    // triangle (0,0), (4,0), (0,4) cut at x <= 2 becomes (0,0), (2,0), (2,2), (0,4), and its area
    // falls from 8 to 6.
    std::vector<Vec> poly{a, b, c}, next;
    const auto clip = [&](int axis, double bound, bool keepAbove) {
        next.clear();
        for (std::size_t i = 0; i < poly.size(); ++i) {
            const Vec& p = poly[i];
            const Vec& q = poly[(i + 1) % poly.size()];
            const bool pIn = keepAbove ? p[axis] >= bound : p[axis] <= bound;
            const bool qIn = keepAbove ? q[axis] >= bound : q[axis] <= bound;
            if (pIn) next.push_back(p);
            // The ends lie on different sides here, so their coordinates on this axis differ and
            // the division is never by zero.
            if (pIn != qIn) {
                const double t = (bound - p[axis]) / (q[axis] - p[axis]);
                next.push_back({p[0] + t * (q[0] - p[0]), p[1] + t * (q[1] - p[1])});
            }
        }
        poly.swap(next);
    };
    // A triangle wholly outside leaves an empty polygon; the later passes and the sum then loop
    // over nothing and the area is 0.
    clip(0, x0, true), clip(0, x1, false), clip(1, y0, true), clip(1, y1, false);
    double twice = 0;
    for (std::size_t i = 0; i < poly.size(); ++i) {
        const Vec& p = poly[i];
        const Vec& q = poly[(i + 1) % poly.size()];
        twice += p[0] * q[1] - q[0] * p[1];
    }
    // The sum's sign follows the winding, so the absolute value makes both windings count alike.
    return std::abs(twice) / 2;
}

// With no buffer the pointer is a real address; with one it is a byte offset into the shadow copy.
// An unknown buffer or an offset past its end gives null, and the callers then skip counting.
inline const std::uint8_t* resolve(GLuint buffer, const void* pointer) {
    if (!buffer) return static_cast<const std::uint8_t*>(pointer);
    auto it = state().buffers.find(buffer);
    if (it == state().buffers.end()) return nullptr;
    const auto offset = reinterpret_cast<std::uintptr_t>(pointer);
    return offset < it->second.size() ? it->second.data() + offset : nullptr;
}

// Adds the screen area of the triangles the vertex indices name.
inline void count(GLenum mode, const std::vector<GLuint>& indices) {
    if (mode != GL_TRIANGLES && mode != GL_TRIANGLE_STRIP && mode != GL_TRIANGLE_FAN) return;
    GLint size = 0, type = 0, stride = 0, buffer = 0;
    glGetIntegerv(GL_VERTEX_ARRAY_SIZE, &size);
    glGetIntegerv(GL_VERTEX_ARRAY_TYPE, &type);
    glGetIntegerv(GL_VERTEX_ARRAY_STRIDE, &stride);
    // This is the buffer that was bound when the vertex pointer was set, which may differ from the
    // one bound to GL_ARRAY_BUFFER now.
    glGetIntegerv(GL_VERTEX_ARRAY_BUFFER_BINDING, &buffer);
    void* pointer = nullptr;
    glGetPointerv(GL_VERTEX_ARRAY_POINTER, &pointer);
    const std::uint8_t* base = resolve(static_cast<GLuint>(buffer), pointer);
    if (!base || (type != GL_FLOAT && type != GL_SHORT)) return;
    const std::size_t element = type == GL_FLOAT ? 4 : 2;
    // A stride of 0 means tightly packed vertices: three floats make a step of 12 bytes, two
    // shorts a step of 4.
    const std::size_t step = stride ? static_cast<std::size_t>(stride) : element * static_cast<std::size_t>(size);

    GLfloat mv[16], proj[16];
    GLint view[4], box[4];
    glGetFloatv(GL_MODELVIEW_MATRIX, mv);
    glGetFloatv(GL_PROJECTION_MATRIX, proj);
    glGetIntegerv(GL_VIEWPORT, view);
    double x0 = view[0], y0 = view[1], x1 = view[0] + view[2], y1 = view[1] + view[3];
    if (glIsEnabled(GL_SCISSOR_TEST)) {
        glGetIntegerv(GL_SCISSOR_BOX, box);
        x0 = std::max<double>(x0, box[0]), y0 = std::max<double>(y0, box[1]);
        x1 = std::min<double>(x1, box[0] + box[2]), y1 = std::min<double>(y1, box[1] + box[3]);
        // An empty overlap lets nothing through, and clipping expects x0 < x1 and y0 < y1.
        if (x1 <= x0 || y1 <= y0) return;
    }
    // Takes a vertex to window pixels as GL does: both matrices, the division by w, then the
    // viewport. Only x and y are read; z is taken as 0.
    const auto window = [&](GLuint i) -> Vec {
        double v[2];
        for (int k = 0; k < 2; ++k) {
            const std::uint8_t* p = base + i * step + static_cast<std::size_t>(k) * element;
            if (type == GL_FLOAT) {
                float f;
                std::memcpy(&f, p, 4);
                v[k] = f;
            } else {
                std::int16_t s;
                std::memcpy(&s, p, 2);
                v[k] = s;
            }
        }
        // Column-major: eye = MV * (x, y, 0, 1), clip = P * eye.
        double eye[4], clip[4];
        // The third column, mv[8 + r], is left out because it would be multiplied by z = 0.
        for (int r = 0; r < 4; ++r) eye[r] = mv[r] * v[0] + mv[4 + r] * v[1] + mv[12 + r];
        for (int r = 0; r < 4; ++r) clip[r] = proj[r] * eye[0] + proj[4 + r] * eye[1] + proj[8 + r] * eye[2] + proj[12 + r] * eye[3];
        const double w = clip[3] != 0 ? clip[3] : 1;
        // Maps -1..1 onto the viewport: for one 960 wide starting at 0, x = 0.5 lands on (0.5 + 1)
        // / 2 * 960 = 720.
        return {view[0] + (clip[0] / w + 1) / 2 * view[2], view[1] + (clip[1] / w + 1) / 2 * view[3]};
    };
    GLint texture = 0;
    // Without texturing or a coordinate array the draw is booked under 0, even if a texture is
    // bound.
    if (glIsEnabled(GL_TEXTURE_2D) && glIsEnabled(GL_TEXTURE_COORD_ARRAY)) glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
    double& byTexture = state().byTexture[static_cast<GLuint>(texture)];
    const auto triangle = [&](GLuint a, GLuint b, GLuint c) {
        const double area = clippedArea(window(a), window(b), window(c), x0, y0, x1, y1);
        state().written += area, byTexture += area;
    };
    const std::size_t n = indices.size();
    // Six indices make two separate triangles, but four in a strip or a fan. The strip's
    // alternating winding needs no correction, as the area ignores it.
    if (mode == GL_TRIANGLES)
        for (std::size_t i = 0; i + 2 < n; i += 3) triangle(indices[i], indices[i + 1], indices[i + 2]);
    else if (mode == GL_TRIANGLE_STRIP)
        for (std::size_t i = 0; i + 2 < n; ++i) triangle(indices[i], indices[i + 1], indices[i + 2]);
    else
        for (std::size_t i = 1; i + 1 < n; ++i) triangle(indices[0], indices[i], indices[i + 1]);
}

}  // namespace qvbench::fragments

extern "C" {

void glBindBuffer(GLenum target, GLuint buffer) {
    static const auto next = qvbench::fragments::real<void (*)(GLenum, GLuint)>("glBindBuffer");
    auto& s = qvbench::fragments::state();
    (target == GL_ARRAY_BUFFER ? s.arrayBuffer : s.elementBuffer) = buffer;
    next(target, buffer);
}

void glBufferData(GLenum target, GLsizeiptr size, const void* data, GLenum usage) {
    static const auto next = qvbench::fragments::real<void (*)(GLenum, GLsizeiptr, const void*, GLenum)>("glBufferData");
    auto& s = qvbench::fragments::state();
    auto& shadow = s.buffers[target == GL_ARRAY_BUFFER ? s.arrayBuffer : s.elementBuffer];
    // Null data only reserves the store, so the shadow takes the full size in zeros and later
    // glBufferSubData calls have room to write.
    shadow.assign(static_cast<std::size_t>(size), 0);
    if (data) std::memcpy(shadow.data(), data, static_cast<std::size_t>(size));
    next(target, size, data, usage);
}

void glBufferSubData(GLenum target, GLintptr offset, GLsizeiptr size, const void* data) {
    static const auto next = qvbench::fragments::real<void (*)(GLenum, GLintptr, GLsizeiptr, const void*)>("glBufferSubData");
    auto& s = qvbench::fragments::state();
    auto& shadow = s.buffers[target == GL_ARRAY_BUFFER ? s.arrayBuffer : s.elementBuffer];
    // A range beyond the shadow is not copied, but the call is still passed on so that GL reports
    // its own error.
    if (data && static_cast<std::size_t>(offset + size) <= shadow.size())
        std::memcpy(shadow.data() + offset, data, static_cast<std::size_t>(size));
    next(target, offset, size, data);
}

void glDeleteBuffers(GLsizei n, const GLuint* buffers) {
    static const auto next = qvbench::fragments::real<void (*)(GLsizei, const GLuint*)>("glDeleteBuffers");
    auto& s = qvbench::fragments::state();
    // GL may hand a deleted name out again, so its old contents must not linger.
    for (GLsizei i = 0; i < n; ++i) s.buffers.erase(buffers[i]);
    next(n, buffers);
}

void glDrawArrays(GLenum mode, GLint first, GLsizei count) {
    static const auto next = qvbench::fragments::real<void (*)(GLenum, GLint, GLsizei)>("glDrawArrays");
    // The sign is tested before the cast, since a negative count would become a huge vector size;
    // GL still receives the call unchanged.
    if (qvbench::fragments::state().counting && count > 0) {
        std::vector<GLuint> indices(static_cast<std::size_t>(count));
        // Spelled out as indices so both kinds of draw share one count: first 4 and count 3 give
        // 4, 5, 6.
        for (GLsizei i = 0; i < count; ++i) indices[static_cast<std::size_t>(i)] = static_cast<GLuint>(first + i);
        qvbench::fragments::count(mode, indices);
    }
    next(mode, first, count);
}

void glDrawElements(GLenum mode, GLsizei count, GLenum type, const void* indices) {
    static const auto next = qvbench::fragments::real<void (*)(GLenum, GLsizei, GLenum, const void*)>("glDrawElements");
    auto& s = qvbench::fragments::state();
    if (s.counting && count > 0) {
        // With an element buffer bound, the indices argument is an offset into it rather than an
        // address.
        const std::uint8_t* base = qvbench::fragments::resolve(s.elementBuffer, indices);
        if (base) {
            std::vector<GLuint> list(static_cast<std::size_t>(count));
            for (std::size_t i = 0; i < list.size(); ++i) {
                if (type == GL_UNSIGNED_SHORT) {
                    GLushort v;
                    // Copied bytewise, as the offset given need not be aligned for a short.
                    std::memcpy(&v, base + i * 2, 2);
                    list[i] = v;
                } else {
                    list[i] = base[i];
                }
            }
            qvbench::fragments::count(mode, list);
        }
    }
    next(mode, count, type, indices);
}

}  // extern "C"
