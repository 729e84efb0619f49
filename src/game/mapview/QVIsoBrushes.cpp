/*
 * Scatters ground decoration over the map: clumps of dirt and grass, and single images of rocks,
 * shrubs or mud, one node per cell of a grid around the view. When the screen's top-left corner
 * enters another cell, regrid reuses the nodes of cells still covered and replaces the others. A
 * cell's layout is hashed from its world coordinates, so it comes back alike; a coin picks between
 * paired textures. Nodes that leave or enter are noted as changed areas until collectChanges hands
 * them over.
 */
#include "game/mapview/QVIsoBrushes.h"

#include <cmath>
#include <limits>
#include <numbers>
#include <random>

#include "game/core/QVRNG.h"
#include "game/mapview/QVMapLayerContext.h"
#include "mapdata/QVHexMath.h"
#include "platform/ClassInfo.h"
#include "scenegraph/QVBroadcaster.h"
#include "scenegraph/QVFrameEvents.h"
#include "scenegraph/SPQuad.h"
#include "scenegraph/SPTexture.h"

PLATFORM_CLASS_IMPL(QVMatrix, platform::Object)
PLATFORM_CLASS_IMPL(QVIsoBrushNode, SPCompiledSprite)
PLATFORM_CLASS_IMPL(QVIsoCellLayer, QVIsoContainer)
PLATFORM_CLASS_IMPL(QVIsoBrushes, QVIsoCellLayer)
PLATFORM_CLASS_IMPL(QVShrubs, QVIsoCellLayer)

namespace {

QVIsoBrushNode::Coin& coinSlot() {
    static QVIsoBrushNode::Coin coin;
    return coin;
}

// Unseeded: which texture of a pair shows is the one thing about a brush that may vary.
bool flipCoin() {
    // A coin set for tests wins; setting an empty one brings the random engine back. Each thread
    // seeds its own engine once.
    if (const auto& coin = coinSlot()) return coin();
    thread_local std::minstd_rand engine{std::random_device{}()};
    return (engine() & 1u) != 0;
}

// Null while no texture lookup is installed. Callers store the null, and the nodes built from it
// stay empty or are left out.
std::shared_ptr<SPTexture> texture(const std::string& name) {
    const auto& named = QVMapLayerContext::current().textureNamed;
    return named ? named(name) : nullptr;
}

// Number of cells along one side of the grid: size 1000 at spacing 400 gives ceil(2.5) + 2 = 5.
// The extra cells are needed because a view that starts inside a cell can touch one more than the
// rounded-up count. A negative size counts as 0 and still gives 2, so the grid is not empty.
std::int32_t cellsFor(float size, float spacing) {
    return qv_to_int32(std::ceil(std::max(0.0f, size) / spacing)) + 2;
}

// Moves a grid whose slot (0, 0) shows world cell (ox, oy) to show cell (nx, ny): nodes of cells
// still in the grid move to their new slot, the others leave their container and new nodes are
// made for the cells that come in. `place` puts a node at its slot (j, i); `changed` hears of
// every node that leaves (before it does) and every node that comes in.
template <class Make, class Place>
std::shared_ptr<QVMatrix> regrid(const QVMatrix& old, std::int32_t ox, std::int32_t oy, std::int32_t nx, std::int32_t ny,
                                 SPSprite& container, Make&& make, Place&& place,
                                 const std::function<void(const std::shared_ptr<SPDisplayObject>&, bool entering)>& changed) {
    const std::int32_t n = old.columns(), m = old.rows();
    auto next = QVMatrix::initWithColumns(n, m);
    for (std::int32_t j = 0; j < n; ++j) {
        for (std::int32_t i = 0; i < m; ++i) {
            // World cell nx + j sat in old slot nx + j - ox. With 5 columns and ox = 0, nx = 1,
            // new slots 0 to 3 take old slots 1 to 4, while slot 4 asks for old slot 5, which is
            // outside. The sum is done in 64 bits since cell numbers near the int32 limits would
            // overflow.
            const std::int64_t sj = static_cast<std::int64_t>(j) + nx - ox, si = static_cast<std::int64_t>(i) + ny - oy;
            std::shared_ptr<SPDisplayObject> node;
            if (sj >= 0 && si >= 0 && sj < n && si < m) {
                node = old.getItemAtColumn(static_cast<std::int32_t>(sj), static_cast<std::int32_t>(si));
            } else {
                // The slot the grid wraps onto holds a node of a cell that is leaving.
                const auto wrapped = [](std::int64_t a, std::int32_t size) { return static_cast<std::int32_t>(((a % size) + size) % size); };
                // With 5 columns, old slot 5 wraps to 0 and -1 wraps to 4. The wrapping pairs new
                // and old slots one to one, so even after a jump wider than the grid each old node
                // is either kept or removed, and exactly once.
                if (auto leaving = old.getItemAtColumn(wrapped(sj, n), wrapped(si, m))) {
                    changed(leaving, false);
                    container.removeChild(leaving.get());
                }
                node = make(qv_wrap_add(nx, j), qv_wrap_add(ny, i));
                if (node) container.addChild(node);
                // Placing and reporting come before setItem, which takes the pointer away. A null
                // from make leaves the slot empty.
                if (node) place(*node, j, i), changed(node, true);
                next->setItem(std::move(node), j, i);
                continue;
            }
            // A kept node has a new slot number, so it is placed again, but it is not reported as
            // changed: its cell, and so its place in the world, is the same.
            if (node) place(*node, j, i);
            next->setItem(std::move(node), j, i);
        }
    }
    return next;
}

}  // namespace

// --- changes for a cached group ----------------------------------------------------------------

void QVIsoCellLayer::noteChange(const std::shared_ptr<SPDisplayObject>& node, bool entering) {
    // A node that leaves is measured while still in place; one that comes in once its container
    // has moved too, when the group asks. A layer that nobody asks (outside a cached group) would
    // keep its notes for ever: past a bound they are dropped and the whole layer counts as changed.
    if (changedEverywhere_) return;
    if (changes_.size() + entering_.size() >= kMaxNotedCells) {
        changes_.clear(), entering_.clear();
        changedEverywhere_ = true;
        return;
    }
    if (entering)
        entering_.push_back(node);
    else if (node->parent())
        changes_.push_back(node->boundsInSpace(this));
}

// Hands over the notes gathered since the last call and forgets them, so a change is reported
// once. Nothing here is animated, so the second list is left alone.
void QVIsoCellLayer::collectChanges(std::vector<SPRectangle>& changed, std::vector<SPRectangle>&) {
    if (changedEverywhere_) {
        const float endless = std::numeric_limits<float>::infinity();
        changed.emplace_back(0.0f, 0.0f, endless, endless);
        // Lets noteChange take notes again. It emptied both lists when it set the flag and added
        // nothing since, so returning here loses no note.
        changedEverywhere_ = false;
        return;
    }
    changed.insert(changed.end(), changes_.begin(), changes_.end());
    // A node that came in and left again since the last call has no parent by now and is skipped;
    // its area was already noted when it left.
    for (const auto& node : entering_)
        if (node->parent()) changed.push_back(node->boundsInSpace(this));
    changes_.clear(), entering_.clear();
}

// --- matrix --------------------------------------------------------------------------------------

std::shared_ptr<QVMatrix> QVMatrix::initWithColumns(std::int32_t columns, std::int32_t rows) {
    auto m = std::make_shared<QVMatrix>();
    m->columns_ = std::max(0, columns), m->rows_ = std::max(0, rows);
    // All slots start out null. The counts are clamped to 0 first, because a negative one would
    // turn into a huge size, and they are widened before the product so that it cannot overflow in
    // 32 bits.
    m->items_.resize(static_cast<std::size_t>(m->columns_) * static_cast<std::size_t>(m->rows_));
    return m;
}

// Items lie column after column: with 4 rows, column 2, row 1 is index 2 * 4 + 1 = 9. Null means
// either an empty slot or a place outside the grid.
std::shared_ptr<SPDisplayObject> QVMatrix::getItemAtColumn(std::int32_t column, std::int32_t row) const {
    if (column < 0 || row < 0 || column >= columns_ || row >= rows_) return nullptr;
    return items_[static_cast<std::size_t>(column) * rows_ + static_cast<std::size_t>(row)];
}

// An item for a place outside the grid is dropped without notice. The index must stay the same as
// in getItemAtColumn.
void QVMatrix::setItem(std::shared_ptr<SPDisplayObject> item, std::int32_t column, std::int32_t row) {
    if (column < 0 || row < 0 || column >= columns_ || row >= rows_) return;
    items_[static_cast<std::size_t>(column) * rows_ + static_cast<std::size_t>(row)] = std::move(item);
}

// --- brush node ----------------------------------------------------------------------------------

void QVIsoBrushNode::setCoinForTesting(Coin coin) { coinSlot() = std::move(coin); }

// Returns a node even when a texture is missing; it then has no images. The images are all added
// before compile(), which works on the finished set of children.
std::shared_ptr<QVIsoBrushNode> QVIsoBrushNode::initWithSeed(std::int32_t seed, std::shared_ptr<SPTexture> texture1,
                                                             std::shared_ptr<SPTexture> texture2,
                                                             std::shared_ptr<SPTexture> sparseTexture1,
                                                             std::shared_ptr<SPTexture> sparseTexture2, std::int32_t maxOffset,
                                                             std::int32_t minLayers, std::int32_t maxLayers, std::int32_t minNumInLayer,
                                                             std::int32_t maxNumInLayer, float fuzzyChance) {
    auto node = std::make_shared<QVIsoBrushNode>();
    node->initTexturesWithSeed(seed, texture1, texture2, sparseTexture1, sparseTexture2, maxOffset, minLayers, maxLayers,
                               minNumInLayer, maxNumInLayer, fuzzyChance);
    node->compile();
    return node;
}

// Picks a point on an ellipse as wide and high as the given size, at a random angle between a and
// b. A tenth of the range is cut off at both ends: from 0 to 90 degrees the angle lies between 9
// and 81, which keeps the point off the axes.
SPPoint QVIsoBrushNode::offsetForEdgeTextureFrom(float a, float b, float texWidth, float texHeight) {
    const float margin = (b - a) * 0.1f;
    const float theta = rng_->randomFloatFrom(a + margin, b - margin);
    return {texWidth * std::cos(theta) / 2.0f, texHeight * std::sin(theta) / 2.0f};
}

// Builds a clump of stacked rows of dense images, then roughens its outline with sparse ones. The
// layout comes from rng_ alone, so adding, removing or reordering a draw changes the look of every
// brush on the map. The coin is kept out of rng_ and just swaps textures, which leaves the layout
// alone as long as both dense textures have the same size.
void QVIsoBrushNode::initTexturesWithSeed(std::int32_t seed, const std::shared_ptr<SPTexture>& dense1,
                                          const std::shared_ptr<SPTexture>& dense2, const std::shared_ptr<SPTexture>& sparse1,
                                          const std::shared_ptr<SPTexture>& sparse2, std::int32_t maxOffset, std::int32_t minLayers,
                                          std::int32_t maxLayers, std::int32_t minNumInLayer, std::int32_t maxNumInLayer,
                                          float fuzzyChance) {
    rng_ = QVRNG::initWithSeed(seed);
    const float ox = static_cast<float>(rng_->randomIntFrom(0, maxOffset));
    const float oy = static_cast<float>(rng_->randomIntFrom(0, maxOffset));
    const std::int32_t layers = rng_->randomIntFrom(minLayers, maxLayers);
    std::int32_t n = rng_->randomIntFrom(minNumInLayer, maxNumInLayer);
    if (!dense1 || !dense2 || !sparse1 || !sparse2 || layers <= 0) return;

    const auto add = [this](const std::shared_ptr<SPTexture>& a, const std::shared_ptr<SPTexture>& b, float x, float y) {
        auto image = SPImage::create(flipCoin() ? a : b);
        image->setX(x);
        image->setY(y);
        addChild(image);
    };
    const auto& measured = flipCoin() ? dense1 : dense2;
    // Steps between images in a row and between rows. They are shorter than the texture, so
    // neighbours overlap: a width of 100 gives a step of 70 and an overlap of 30.
    const float R = 0.7f * measured->width(), S = 0.65f * measured->height();

    std::vector<float> left(static_cast<std::size_t>(layers)), right(static_cast<std::size_t>(layers));
    float x = 0;
    for (std::int32_t i = 0; i < layers; ++i) {
        // A row after one wider than 2 has 2 images; otherwise its count moves by at most one
        // before the clamp. At first n is the drawn starting width, later the count of the row
        // before.
        std::int32_t c = n > 2 ? 2 : n + rng_->randomIntFrom(-1, 1);
        // std::clamp needs its lower bound not to exceed the upper one, hence the max.
        c = std::clamp(c, minNumInLayer, std::max(minNumInLayer, maxNumInLayer));
        const std::int32_t s = rng_->randomIntFrom(0, n + 1 - c);
        // Moves the row's start relative to the row before, by whole steps less half a step, so
        // images sit like bricks. The limit on s keeps the row from sticking out more than R / 2
        // on either side: after n = 3, with c = 2 and s = 2, it spans 1.5R to 3.5R against 0 to
        // 3R.
        x += R * static_cast<float>(s) - R / 2.0f;
        left[static_cast<std::size_t>(i)] = x;
        right[static_cast<std::size_t>(i)] = x + R * static_cast<float>(c);
        for (std::int32_t k = 0; k < c; ++k) add(dense1, dense2, x + ox + R * static_cast<float>(k), oy - S / 2.0f + S * static_cast<float>(i));
        n = c;
    }

    const auto L = [&](std::int32_t i) { return left[static_cast<std::size_t>(i)]; };
    const auto Rt = [&](std::int32_t i) { return right[static_cast<std::size_t>(i)]; };
    // Looks for notches: a middle row m whose end lies further in than the rows on both sides of
    // it. A sparse image may fill each one. With fewer than three rows the loop does not run.
    for (std::int32_t i = 2; i < layers; ++i) {
        const std::int32_t m = i - 1;
        const float rowY = oy - S / 2.0f + S * static_cast<float>(m);
        // Both numbers are drawn before the tests, so each row uses up two draws whether or not it
        // has a notch.
        const float f1 = rng_->randomFloat();
        const float f2 = rng_->randomFloat();
        if (f1 < fuzzyChance && L(m) > L(i) && L(m) > L(i - 2)) add(sparse1, sparse2, ox + L(m) - R / 3.0f, rowY);
        if (f2 < fuzzyChance && Rt(m) < Rt(i) && Rt(m) < Rt(i - 2)) add(sparse1, sparse2, ox + Rt(m) - R / 3.0f, rowY);
    }

    constexpr float kPi = std::numbers::pi_v<float>;
    // Maybe puts a sparse image next to an exposed corner, pushed outwards by an angle from the
    // given quarter turn. The angle is drawn only when the chance test passes.
    const auto edge = [&](float ex, float ey, float a, float b) {
        if (rng_->randomFloat() >= fuzzyChance) return;
        const SPPoint offset = offsetForEdgeTextureFrom(a, b, R, S);
        add(sparse1, sparse2, ex + offset.x, ey + offset.y);
    };
    // A corner is exposed where a row has no neighbour on that side or sticks out past it. The
    // quarter turn points away from the clump: pi to 3pi/2 gives negative x and y, towards the row
    // before. On the right, Rt(i) - R is the x of the row's last image.
    for (std::int32_t i = 0; i < layers; ++i) {
        const float rowY = oy + S * static_cast<float>(i) - S / 2.0f;
        const bool first = i == 0, last = i == layers - 1;
        if (first || L(i) < L(i - 1)) edge(ox + L(i), rowY, kPi, 3.0f * kPi / 2.0f);
        if (last || L(i) < L(i + 1)) edge(ox + L(i), rowY, kPi / 2.0f, kPi);
        if (first || Rt(i) > Rt(i - 1)) edge(ox + Rt(i) - R, rowY, 3.0f * kPi / 2.0f, 2.0f * kPi);
        if (last || Rt(i) > Rt(i + 1)) edge(ox + Rt(i) - R, rowY, 0.0f, kPi / 2.0f);
    }
}

// --- brushes -------------------------------------------------------------------------------------

std::shared_ptr<QVIsoBrushes> QVIsoBrushes::initWithWidth(float width, float height) {
    auto b = std::make_shared<QVIsoBrushes>();
    b->nodesWidth_ = cellsFor(width, kSpacingX), b->nodesHeight_ = cellsFor(height, kSpacingY);
    b->darkpatchTexture_ = texture("darkpatch");
    b->grassTexture1_ = texture("grass1");
    b->grassTexture2_ = texture("grass2");
    b->darkpatchSparseTexture_ = texture("darkpatch_sparse");
    b->grassSparseTexture1_ = texture("grass_sparse1");
    b->grassSparseTexture2_ = texture("grass_sparse2");
    // Dirt is added first, so grass is drawn over it.
    b->dirtContainer_ = SPSprite::create();
    b->grassContainer_ = SPSprite::create();
    b->addChild(b->dirtContainer_);
    b->addChild(b->grassContainer_);
    b->dirtNodes_ = QVMatrix::initWithColumns(b->nodesWidth_, b->nodesHeight_);
    b->grassNodes_ = QVMatrix::initWithColumns(b->nodesWidth_, b->nodesHeight_);
    // The first grid shows world cell (j, i) in slot (j, i). The next regrid matches nodes to
    // cells correctly only if worldX_ and worldY_ still stand for cell (0, 0). Nodes are used
    // without a null test because initWithSeed always returns one.
    for (std::int32_t j = 0; j < b->nodesWidth_; ++j) {
        for (std::int32_t i = 0; i < b->nodesHeight_; ++i) {
            auto dirt = b->createDirtNodeForX(j, i);
            auto grass = b->createGrassNodeForX(j, i);
            for (auto* node : {dirt.get(), grass.get()}) {
                node->setX(static_cast<float>(j) * kSpacingX - 530.0f);
                node->setY(static_cast<float>(i) * kSpacingY - 530.0f);
            }
            b->dirtContainer_->addChild(dirt);
            b->grassContainer_->addChild(grass);
            b->dirtNodes_->setItem(dirt, j, i);
            b->grassNodes_->setItem(grass, j, i);
        }
    }
    QVBroadcaster::sharedInstance().addEventListener(&QVIsoBrushes::preRender, b, QVMsgPreRenderEvent::kType);
    return b;
}

// The seed depends on the world cell, not the slot, so a cell that scrolls out and back gets the
// same layout. Clumps have 1 to 8 rows of 2 to 5 images.
std::shared_ptr<QVIsoBrushNode> QVIsoBrushes::createGrassNodeForX(std::int32_t x, std::int32_t y) const {
    return QVIsoBrushNode::initWithSeed(qv_hash_coords(x, y, 54321), grassTexture1_, grassTexture2_, grassSparseTexture1_,
                                        grassSparseTexture2_, 100, 1, 8, 2, 5, 0.75f);
}

// Uses another hash constant than the grass, so the two layouts of a cell are seeded separately.
// Both textures of a pair are the same one, so the coin has no effect on dirt.
std::shared_ptr<QVIsoBrushNode> QVIsoBrushes::createDirtNodeForX(std::int32_t x, std::int32_t y) const {
    return QVIsoBrushNode::initWithSeed(qv_hash_coords(x, y, 786345), darkpatchTexture_, darkpatchTexture_, darkpatchSparseTexture_,
                                        darkpatchSparseTexture_, 100, 1, 8, 2, 5, 0.75f);
}


void QVIsoBrushes::update() {
    const QVPointF p = QVMapLayerContext::current().screenToWorld(0, 0);
    // floor, not a cast, keeps cells equally wide below zero: at spacing 400, x = -100 is in cell
    // -1, where truncation would give 0.
    const std::int32_t cx = qv_to_int32(std::floor(p.x / kSpacingX)), cy = qv_to_int32(std::floor(p.y / kSpacingY));
    if (cx == worldX_ && cy == worldY_) return;
    updateNodesWithWorldX(cx, cy);
    // The containers move after the regrid, because nodes that leave must be measured at their old
    // position. The container's step forward cancels the slot's step back, so kept nodes stay put
    // in the world.
    for (auto* container : {dirtContainer_.get(), grassContainer_.get()}) {
        container->setX(static_cast<float>(cx) * kSpacingX);
        container->setY(static_cast<float>(cy) * kSpacingY);
    }
}

void QVIsoBrushes::updateNodesWithWorldX(std::int32_t nx, std::int32_t ny) {
    const std::int32_t ox = worldX_, oy = worldY_;
    worldX_ = nx, worldY_ = ny;
    // Slot positions are relative to the container and must match the formula in initWithWidth, or
    // nodes would jump at the first shift.
    const auto place = [](SPDisplayObject& node, std::int32_t j, std::int32_t i) {
        node.setX(static_cast<float>(j) * kSpacingX - 530.0f);
        node.setY(static_cast<float>(i) * kSpacingY - 530.0f);
    };
    const auto changed = [this](const std::shared_ptr<SPDisplayObject>& node, bool entering) { noteChange(node, entering); };
    dirtNodes_ = regrid(*dirtNodes_, ox, oy, nx, ny, *dirtContainer_,
                        [this](std::int32_t x, std::int32_t y) { return createDirtNodeForX(x, y); }, place, changed);
    grassNodes_ = regrid(*grassNodes_, ox, oy, nx, ny, *grassContainer_,
                         [this](std::int32_t x, std::int32_t y) { return createGrassNodeForX(x, y); }, place, changed);
}

// --- shrubs --------------------------------------------------------------------------------------

const std::vector<std::string>& QVShrubs::textureNames() {
    // createShrubNodeForX picks by position in this list, with 0 and 7 as its fixed bounds. A
    // change of order changes the map's look, and a change of length needs new bounds there.
    static const std::vector<std::string> names{"rocks1", "rocks2", "rocks3", "shrubs1", "shrubs2", "shrubs3", "mudpatch1", "mudpatch2"};
    return names;
}

// World position of a cell's image: the cell's corner plus a shift of up to 100 on each axis. Each
// axis has its own hash constant, so the two shifts are not tied together.
SPPoint QVShrubs::positionForCell(std::int32_t x, std::int32_t y) {
    const std::int32_t jx = qv_seeded_random_int(0, 100, qv_hash_coords(x, y, 54551));
    const std::int32_t jy = qv_seeded_random_int(0, 100, qv_hash_coords(x, y, 1347005211));
    return {static_cast<float>(x) * kSpacingX - 530.0f + static_cast<float>(jx),
            static_cast<float>(y) * kSpacingY - 530.0f + static_cast<float>(jy)};
}

std::shared_ptr<QVShrubs> QVShrubs::initWithWidth(float width, float height) {
    auto s = std::make_shared<QVShrubs>();
    s->nodesWidth_ = cellsFor(width, kSpacingX), s->nodesHeight_ = cellsFor(height, kSpacingY);
    // Must come before the first createShrubNodeForX, which indexes this list unchecked. A missing
    // texture keeps its place as null, so the other indices stay right.
    for (const auto& name : textureNames()) s->textures_.push_back(texture(name));
    s->shrubContainer_ = SPSprite::create();
    s->addChild(s->shrubContainer_);
    s->shrubNodes_ = QVMatrix::initWithColumns(s->nodesWidth_, s->nodesHeight_);
    for (std::int32_t j = 0; j < s->nodesWidth_; ++j) {
        for (std::int32_t i = 0; i < s->nodesHeight_; ++i) {
            auto node = s->createShrubNodeForX(j, i);
            if (!node) continue;
            const SPPoint at = positionForCell(j, i);
            node->setX(at.x);
            node->setY(at.y);
            s->shrubContainer_->addChild(node);
            s->shrubNodes_->setItem(std::move(node), j, i);
        }
    }
    QVBroadcaster::sharedInstance().addEventListener(&QVShrubs::preRender, s, QVMsgPreRenderEvent::kType);
    return s;
}

// The same cell gives the same image each time. Null when its texture is missing, and the cell
// then stays empty.
std::shared_ptr<SPDisplayObject> QVShrubs::createShrubNodeForX(std::int32_t x, std::int32_t y) const {
    const std::int32_t index = qv_seeded_random_int(0, 7, qv_hash_coords(x, y, 6596455));
    const auto& t = textures_[static_cast<std::size_t>(index)];
    if (!t) return nullptr;
    return SPImage::create(t);
}


void QVShrubs::update() {
    const QVPointF p = QVMapLayerContext::current().screenToWorld(0, 0);
    const std::int32_t cx = qv_to_int32(std::floor(p.x / kSpacingX)), cy = qv_to_int32(std::floor(p.y / kSpacingY));
    if (cx == worldX_ && cy == worldY_) return;
    updateNodesWithWorldX(cx, cy);
}

void QVShrubs::updateNodesWithWorldX(std::int32_t nx, std::int32_t ny) {
    const std::int32_t ox = worldX_, oy = worldY_;
    worldX_ = nx, worldY_ = ny;
    // Unlike the brushes, shrubs are placed in world coordinates and their container stays where
    // it is. A kept node therefore gets the position it already had, since nx + j still names its
    // cell.
    shrubNodes_ = regrid(
        *shrubNodes_, ox, oy, nx, ny, *shrubContainer_, [this](std::int32_t x, std::int32_t y) { return createShrubNodeForX(x, y); },
        [nx, ny](SPDisplayObject& node, std::int32_t j, std::int32_t i) {
            const SPPoint at = positionForCell(qv_wrap_add(nx, j), qv_wrap_add(ny, i));
            node.setX(at.x);
            node.setY(at.y);
        },
        [this](const std::shared_ptr<SPDisplayObject>& node, bool entering) { noteChange(node, entering); });
}
