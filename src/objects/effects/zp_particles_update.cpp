// Particle birth, motion, ageing and bounds of ZPParticlesSystem.

#include "objects/effects/zp_go_particles.h"

#include "base/crt_rand.h"
#include "geometry/zp_geometry.h"
#include "graphics/zp_graphics.h"
#include "kernel/math/zp_sintable.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "objects/effects/zp_trajectory.h"

#include <cmath>

namespace {

// Simulates the particles in a fixed pool of records that are reused after death. Process is the
// step: it fills the path of a moving emitter, chooses the time step and calls Update, which gives
// birth to particles, samples their tracks, moves and ages them, and rebuilds the bounds. Births
// and resets draw from one random state shared by all systems, so the order of draws decides the
// result. ResetParticles must have given the records a lifetime before EmitParticle can use them.
uint32_t s_particleRandomState = 1;

constexpr float kParticleTwoPi = 6.28318530718f;

int32_t Draw()
{
    return ParticleRandom::Next();
}

// 0 to 1.
float DrawUnit()
{
    return float(Draw()) / 32767.0f;
}

// -0.5 to 0.5.
float DrawSigned()
{
    return DrawUnit() - 0.5f;
}

// A random index below n; n itself when the draw is 32767.
uint32_t DrawIndex(uint32_t n)
{
    // With n = 4 a draw of 16384 gives 65536 / 32767, which is index 2. Callers must cope with a
    // result of n, as Component and Integrate do.
    return uint32_t((uint64_t(uint32_t(Draw())) * n) / 32767u);
}

// Sine and cosine of a drawn 16-bit angle through the kernel's table.
void DrawAngle(float& sine, float& cosine)
{
    // The largest draw gives 65536, a full turn, which the mask below brings back to entry 0.
    const int32_t a = int32_t((int64_t(Draw()) * 65536) / 32767);
    const float* table = SineTable();
    sine = table[(a >> 4) & 0xFFF];
    // 0x4000 is a quarter of the 65536 units in a turn, and the cosine is the sine a quarter turn
    // ahead.
    cosine = table[((a + 0x4000) >> 4) & 0xFFF];
}

// The factor is 65536 / 2π, and the table has 4096 entries to a turn. One radian becomes 10430 and
// reads entry 651; minus one becomes -10430, which the mask wraps to entry 3444. NaN and values
// too large for an int give 0.
float TableSine(float radians)
{
    const double scaled = double(radians) * 10430.378;
    if (!(scaled > -2147483648.0 && scaled < 2147483647.0))
        return 0.0f;
    const int32_t a = int32_t(scaled);
    return SineTable()[(a >> 4) & 0xFFF];
}

// Low 8 bits of the value truncated toward zero.
uint32_t ColourByte(float value)
{
    // Converting NaN or an out-of-range float to int is undefined, so these give 0. Other values
    // wrap rather than clamp: 300 becomes 44.
    if (!(value > -2147483648.0f && value < 2147483648.0f))
        return 0;
    return uint32_t(int32_t(value)) & 0xFFu;
}

// Absorbs the one-past-the-end index that DrawIndex can return, as well as an empty list, by
// giving a zero vector.
Vector3 Component(const std::vector<Vector3>& points, uint32_t index)
{
    return index < points.size() ? points[index] : Vector3();
}

} // namespace

// A linear congruential step that relies on unsigned wrap-around; the result is bits 16 to 30, so
// 0 to 32767. From the starting state 1 the first draw is 41.
int32_t ParticleRandom::Next()
{
    s_particleRandomState = s_particleRandomState * 214013u + 2531011u;
    return int32_t((s_particleRandomState >> 16) & 0x7FFFu);
}

void ParticleRandom::Seed(uint32_t state)
{
    s_particleRandomState = state;
}

void ZPParticlesSystem::Process()
{
    if (pickPending)
    {
        ZPUID selected;
        if (g_sceneGraph && g_sceneGraph->GetFirstSelected(selected) && !(selected == uid))
        {
            pickedObject = selected;
            g_sceneGraph->NotifyObjectChanged(&uid, 0);
            g_sceneGraph->RefreshEditor();
        }
        // Cleared whether or not another object was selected, so a request gets a single try.
        pickPending = false;
    }
    // This has to come before Update, whose births set lastEmitMatrix to the present place and
    // would leave no gap to fill.
    FillPath();
    const float dt = fixedStepMode ? fixedStep : (g_kernel ? g_kernel->GetTimeStep() : 0.0f);
    Update(dt);
}

// Spreads births over the distance covered since the last emission, so a fast emitter leaves no
// holes in its trail. With moveEmitStep 2 and a move of 7, n is 3 and the births lie 7/3 apart,
// the last at the present place.
void ZPParticlesSystem::FillPath()
{
    if (!moveEmit || !hasLive || !(moveEmitStep > 0.0f))
        return;
    const Vector3 here = worldMatrix.GetRow(3);
    const Vector3 last = lastEmitMatrix.GetRow(3);
    const float d = Vec3Length(here - last);
    if (!(d >= moveEmitStep))
        return;
    // A jump far beyond the records is filled only as far as they reach.
    const float steps = std::fmin(d / moveEmitStep, float(PARTICLES_MAX_CAPACITY));
    const int32_t n = int32_t(steps);
    const Vector3 step = (here - last) * (1.0f / float(n));
    Matrix4 moved = lastEmitMatrix;
    for (int32_t i = 0; i < n; ++i)
    {
        // Only the translation row advances; the births keep the orientation of the last emission.
        moved.SetRow(3, moved.GetRow(3) + step);
        EmitParticle(&moved);
    }
}

void ZPParticlesSystem::Update(float dt)
{
    if (suspended || (dwflags & (1u << 24)) || !(dwflags & 1u))
        return;
    // Time left over is carried to the next call: with a period of 40 and a dt of 100, two rounds
    // of births happen and 20 remains.
    emitAccumulator += dt;
    // A non-positive period would never leave the loop: such a system emits
    // nothing and its time is not kept.
    if (emitPeriod > 0.0f)
    {
        while (emitAccumulator >= emitPeriod)
        {
            const uint32_t births = (psFlags & PS_MULTIPLY) ? emissionMultiplier : 1u;
            for (uint32_t i = 0; i < births; ++i)
                EmitParticle();
            emitAccumulator -= emitPeriod;
        }
    }
    else
        emitAccumulator = 0.0f;
    // Reset after the births, because EmitParticle also runs Integrate, which counts the particle;
    // newborns would otherwise be counted twice.
    drawnCount = 0;
    hasLive = false;
    const uint32_t count = RecordCount();
    for (uint32_t i = 0; i < count; ++i)
        if (particles[i].alive)
        {
            hasLive = true;
            EvaluateTracks(particles[i]);
        }
    for (uint32_t i = 0; i < count; ++i)
        if (particles[i].alive)
            Integrate(particles[i], dt);
    // Done after the particles have moved, so PS_ALIGN in Integrate works with the axis of the
    // previous step.
    UpdateEmitterAxis();
    totalTime += dt;
    UpdateBounds();
}

// Projects the emitter's origin and a point 100 units along its z axis to a fixed 1024 by 768
// screen. The centre of the view lands on (512, 384), and y is flipped because screen rows run
// downwards.
void ZPParticlesSystem::UpdateEmitterAxis()
{
    if (!g_graphics)
        return;
    const Matrix4 vp = MatrixMultiply(g_graphics->GetViewMatrix(), g_graphics->GetProjectionMatrix());
    const Vector3 origin = worldMatrix.GetRow(3);
    const Vector3 end = origin + worldMatrix.GetRow(2) * 100.0f;
    auto toScreen = [&vp](const Vector3& p) {
        const float x = p.x * vp(0, 0) + p.y * vp(1, 0) + p.z * vp(2, 0) + vp(3, 0);
        const float y = p.x * vp(0, 1) + p.y * vp(1, 1) + p.z * vp(2, 1) + vp(3, 1);
        const float z = p.x * vp(0, 2) + p.y * vp(1, 2) + p.z * vp(2, 2) + vp(3, 2);
        const float w = p.x * vp(0, 3) + p.y * vp(1, 3) + p.z * vp(2, 3) + vp(3, 3);
        if (w == 0.0f)
            return Vector3();
        return Vector3((x / w + 1.0f) * 512.0f, (1.0f - y / w) * 384.0f, z / w);
    };
    emitterScreenOrigin = toScreen(origin);
    emitterScreenEnd = toScreen(end);
}

// Takes the first free record, places and aims it, draws its random variations and brings it to
// its state at age zero. When no record is free the birth is dropped. A null matrix means the
// emitter's present place.
void ZPParticlesSystem::EmitParticle(const Matrix4* matrix)
{
    const Matrix4& m = matrix ? *matrix : worldMatrix;
    // Without PS_CONTINUOUS the limit applies to all births so far, not to the number alive, so
    // such a system runs dry after capacity particles.
    if (!(psFlags & PS_CONTINUOUS) && emittedCount >= capacity)
        return;
    // Recorded even while emission is stopped, so that FillPath does not fill the whole distance
    // moved in the meantime once it resumes.
    lastEmitMatrix = m;
    if (emissionStopped)
        return;
    const Vector3 z = m.GetRow(2);
    ParticleRecord* record = nullptr;
    const uint32_t count = RecordCount();
    // A record with lifetime 0 would die in the Integrate call that ends its own birth, so it is
    // passed over.
    for (uint32_t i = 0; i < count && !record; ++i)
        if (!particles[i].alive && particles[i].lifetime != 0.0f)
            record = &particles[i];
    if (!record)
        return;
    ParticleRecord& p = *record;
    p.alive = true;
    const uint32_t trajectories = trajectory ? trajectory->GetCount() : 0;
    p.trajectoryIndex = trajectories ? int32_t(DrawIndex(trajectories)) : 0;
    // Kept for the trajectory case, where the path stays placed as the emitter stood at birth.
    p.emitMatrix = m;

    if (pointEmitter)
    {
        const uint32_t i = surfacePoints.empty() ? 0 : DrawIndex(uint32_t(surfacePoints.size()));
        p.position = Vec3TransformPoint(Component(surfacePoints, i), m);
    }
    else
    {
        Vector3 o;
        const bool volume = (psFlags & PS_VOLUME_X) != 0;
        switch (emitterType)
        {
        case 0:
            if (volume)
            {
                const float x = DrawSigned() * emitterVolume.x;
                const float y = DrawSigned() * emitterVolume.y;
                o = Vector3(x, y, DrawSigned() * emitterVolume.z);
            }
            break;
        case 1:
            if (volume)
            {
                // The radius is drawn evenly along its length, not by area, so births crowd
                // towards the axis. They fill an ellipse across the volume's x and y, and z runs
                // from 0 to half the volume's z.
                const float c = DrawUnit();
                float sine = 0.0f, cosine = 0.0f;
                DrawAngle(sine, cosine);
                o = Vector3(cosine * emitterVolume.x * c * 0.5f, sine * emitterVolume.y * c * 0.5f,
                            float(Draw()) * emitterVolume.z / 65534.0f);
            }
            break;
        case 2:
            if (volume)
            {
                // A flat ring between the two half extents: a volume of 10 by 30 gives radii from
                // 5 to 15, and equal extents give a plain circle.
                const float lo = std::fmin(emitterVolume.x, emitterVolume.y) * 0.5f;
                const float hi = std::fmax(emitterVolume.x, emitterVolume.y) * 0.5f;
                const float radius = (hi - lo) * DrawUnit() + lo;
                float sine = 0.0f, cosine = 0.0f;
                DrawAngle(sine, cosine);
                o = Vector3(cosine * radius, sine * radius, 0.0f);
            }
            break;
        case 3:
            if (g_kernel && g_kernel->IsObjectValid(meshEmitterObject) && !meshPoints.empty())
            {
                const uint32_t i = DrawIndex(uint32_t(meshPoints.size()));
                o = Vec3TransformPoint(Component(meshPoints, i), m);
                p.direction = Component(meshNormals, i);
            }
            break;
        default: break;
        }
        // World-space particles are fixed here and do not follow later moves of the emitter. With
        // PS_LOCAL_SPACE the world matrix is applied at bounds and drawing time instead, so they
        // move along with it.
        if (!(psFlags & PS_LOCAL_SPACE))
            o = Vec3TransformPoint(o, m);
        p.position = o;
    }

    // x and y are drawn in statements of their own because C++ leaves the order of argument
    // evaluation open, and the sequence of draws must not change. A randomizer of 1 spans half a
    // turn either way.
    auto randomAngles = [this]() {
        const float x = DrawSigned() * directionRandomizer.x * kParticleTwoPi;
        const float y = DrawSigned() * directionRandomizer.y * kParticleTwoPi;
        return Vector3(x, y, DrawSigned() * directionRandomizer.z * kParticleTwoPi);
    };
    if (psFlags & PS_LOCAL_SPACE)
    {
        if (psFlags & PS_RANDOM_DIRECTION)
        {
            p.directionAngles = randomAngles();
            Matrix4 r;
            MatrixFromEulerVec(p.directionAngles, r);
            p.direction = r.GetRow(2);
        }
        else
        {
            p.directionAngles = Vector3();
            p.direction = Vector3(0.0f, 0.0f, 1.0f);
        }
    }
    else if (psFlags & PS_RANDOM_DIRECTION)
    {
        p.directionAngles = randomAngles() + rotation;
        // Type 3 keeps the mesh normal it was given above as its direction.
        if (emitterType != 3)
        {
            Matrix4 r;
            MatrixFromEulerVec(p.directionAngles, r);
            p.direction = r.GetRow(2);
        }
    }
    else
    {
        p.directionAngles = rotation;
        if (emitterType != 3)
            p.direction = z;
    }

    p.speedOffset = (psFlags & PS_RANDOM_SPEED) ? DrawSigned() * speedRandomizer : 0.0f;
    p.spinSign = 1.0f;
    if (psFlags & PS_RANDOM_SPIN)
    {
        p.spinFactor = DrawSigned() * spinRandomizer;
        // Exactly half of the 32768 possible draws lie above 16383, so both turning senses are
        // equally likely.
        if (Draw() > 16383)
            p.spinSign = -1.0f;
    }
    else
        p.spinFactor = 0.0f;
    p.ratio = 1.0f;
    p.age = 0.0f;
    p.t = 0.0f;
    // A sizeRandomizer of 0.5 gives factors from 0.75 to 1.25, which scale the size track for the
    // particle's whole life.
    p.sizeFactor = 1.0f + DrawSigned() * sizeRandomizer;
    p.size = p.sizeFactor * ToolsScale() * 10.0f;
    p.angle = spinStartRandom ? float(Draw()) * kParticleTwoPi / 32768.0f : 0.0f;
    if (psFlags & PS_RANDOM_SIN_PHASE)
    {
        const float x = DrawSigned() * sinPhaseRandomizer;
        const float y = DrawSigned() * sinPhaseRandomizer;
        p.sinPhase = Vector3(x, y, DrawSigned() * sinPhaseRandomizer);
    }
    if (randomRow)
        p.randomRow = framesV > 0 ? int32_t(DrawIndex(uint32_t(framesV))) : 0;
    // Sampling the tracks and integrating over no time fills in size, colour, draw position and
    // atlas cell, so the record is complete before its first real step.
    EvaluateTracks(p);
    Integrate(p, 0.0f);
    ++emittedCount;
}

// Tracks are read at t, the share of life used up, so a longer life stretches the same curves. The
// random parts drawn at birth are added to or multiplied with them.
void ZPParticlesSystem::EvaluateTracks(ParticleRecord& record)
{
    auto value = [this, &record](uint32_t index) { return KeyTrack::Evaluate(tracks.GetTrack(index), record.t); };
    record.speed = value(PT_SPEED) + record.speedOffset;
    record.size = value(PT_SIZE) * record.sizeFactor;
    record.mass = value(PT_MASS);
    record.ratio = value(PT_RATIO);
    record.sinFreq = Vector3(value(PT_SIN_XFREQ), value(PT_SIN_YFREQ), value(PT_SIN_ZFREQ));
    if (!(psFlags & PS_RANDOM_SIN_PHASE))
        record.sinPhase = Vector3(value(PT_SIN_XPHASE), value(PT_SIN_YPHASE), value(PT_SIN_ZPHASE));
    // The swing runs on the age itself rather than on t, so its pace does not depend on the
    // lifetime.
    record.sinOffset =
        Vector3(value(PT_SIN_XPOS) * TableSine(record.sinFreq.x * record.age + record.sinPhase.x),
                value(PT_SIN_YPOS) * TableSine(record.sinFreq.y * record.age + record.sinPhase.y),
                value(PT_SIN_ZPOS) * TableSine(record.sinFreq.z * record.age + record.sinPhase.z));
    record.spinRate = value(PT_SPIN) * record.spinSign * record.spinFactor;
    // During a fade Integrate owns the colour, and writing it here would undo each fade step.
    // Alpha 1 with red 255, green 128 and blue 0 packs to 0xFFFF8000.
    if (fadeMode == -1)
        record.colour = (ColourByte(value(PT_ALPHA) * 255.0f) << 24) | (ColourByte(value(PT_RED)) << 16) |
                        (ColourByte(value(PT_GREEN)) << 8) | ColourByte(value(PT_BLUE));
}

void ZPParticlesSystem::Integrate(ParticleRecord& record, float dt)
{
    if (!record.alive)
        return;
    record.age += dt;
    if (record.age >= record.lifetime)
    {
        // A dead record is cleared in place and given the present life, ready for its next birth.
        // While a fade runs its colour is kept, since EvaluateTracks would not supply one for the
        // particle that takes the record over.
        const uint32_t colour = record.colour;
        record = ParticleRecord();
        if (fadeMode != -1)
            record.colour = colour;
        record.lifetime = life;
        return;
    }
    record.t = record.age / record.lifetime;
    // Fall speed grows before it is used: gravity 10 over a dt of 0.5 gives 5 and moves the
    // particle down 2.5 in the same step.
    if (psFlags & PS_GRAVITY)
        record.fallSpeed += gravity * dt;
    // Screen y runs down while view-space y runs up, hence the minus: an axis pointing up the
    // screen gives a quarter turn of +90 degrees.
    if (psFlags & PS_ALIGN)
        record.angle = -std::atan2(emitterScreenEnd.y - emitterScreenOrigin.y, emitterScreenEnd.x - emitterScreenOrigin.x);
    else
        record.angle += record.spinRate * dt;
    if (!usingTrajectory)
        record.position += (record.direction * record.speed + Vector3(0.0f, -record.fallSpeed, 0.0f)) * dt;
    else if (trajectory)
    {
        // A drawn index can equal the count; the last path serves it.
        const uint32_t count = trajectory->GetCount();
        // On a trajectory the place comes from the path at the present age, so speed and gravity
        // have no effect. A trajectory without paths leaves the particle at its birth matrix's
        // origin.
        Vector3 point;
        if (count > 0)
        {
            const uint32_t index = std::min(uint32_t(record.trajectoryIndex), count - 1);
            trajectory->GetPoint(point, index, record.age);
        }
        record.position = Vec3TransformPoint(point, record.emitMatrix);
    }
    // The swing is added to the drawn place alone; adding it to position would pile it up step
    // after step.
    record.drawPosition = record.position + record.sinOffset;
    if (randomRow)
    {
        record.atlasColumn = int32_t(float(framesU) * record.t);
        record.atlasRow = record.randomRow;
    }
    else
    {
        // The column counts through all frames, not just one row. With 4 by 2 frames and t = 0.7
        // it is 5 and the row is 1; on a repeating texture column 5 shows the same cell as column
        // 1.
        record.atlasColumn = int32_t(float(framesU * framesV) * record.t);
        record.atlasRow = int32_t(float(framesV) * record.t);
    }
    if (fadeMode != -1)
    {
        // Clearing fadeMode hands the colour back to the tracks from the next evaluation on.
        if (totalTime > fadeDuration)
            fadeMode = -1;
        else
        {
            // A dt of 10 in a fade of 100 gives 25.5, cut to 25 for each of the four channels. A
            // zero duration completes the change in one step, and the cap keeps the conversion to
            // int in range.
            const float scaled = fadeDuration > 0.0f ? dt / fadeDuration * 255.0f : 255.0f;
            const int32_t step = scaled < 255.0f ? int32_t(scaled) : 255;
            uint32_t colour = 0;
            for (int shift = 0; shift < 32; shift += 8)
            {
                int32_t channel = int32_t((record.colour >> shift) & 0xFFu);
                channel = fadeMode == 0 ? std::min(255, channel + step) : std::max(0, channel - step);
                colour |= uint32_t(channel) << shift;
            }
            record.colour = colour;
        }
    }
    ++drawnCount;
}

// Mode 0 raises the channels from zero and mode 1 lowers them from full; -1, set by Integrate at
// the end, means no fade.
void ZPParticlesSystem::StartFade(float duration, bool fadeIn)
{
    fadeDuration = duration;
    fadeMode = fadeIn ? 0 : 1;
    const uint32_t count = std::min(drawnCount, RecordCount());
    for (uint32_t i = 0; i < count; ++i)
        particles[i].colour = fadeIn ? 0x00000000u : 0xFFFFFFFFu;
}

bool ZPParticlesSystem::ResetParticles()
{
    if (particles.empty())
        return false;
    const float scale = ToolsScale();
    for (ParticleRecord& record : particles)
    {
        record = ParticleRecord();
        const float x = DrawSigned() * emitterVolume.x;
        const float y = DrawSigned() * emitterVolume.y;
        record.position = position + Vector3(x, y, DrawSigned() * emitterVolume.z);
        const float dx = DrawUnit() * 2.0f - 1.0f;
        const float dy = DrawUnit() * 200.0f - 1.0f;
        Vector3 direction(dx, dy, DrawUnit() * 2.0f - 1.0f);
        Vec3Normalize(direction);
        record.direction = direction;
        record.colour = 0xFFFFFFFFu;
        record.lifetime = life;
        record.ratio = 1.0f;
        record.sizeFactor = 1.0f + DrawSigned() * sizeRandomizer;
        record.size = record.sizeFactor * scale * 10.0f;
        record.angle = spinStartRandom ? float(Draw()) * kParticleTwoPi / 32768.0f : 0.0f;
    }
    // The warm-up below emits from worldMatrix, so the matrix must be current before it starts.
    UpdateWorldMatrix();
    // Runs the system ahead so that it appears already in full flow. A startupTime of 2000 gives
    // steps of 2 and 1000 calls; the limit on i bounds the loop against rounding. Bit 0 of dwflags
    // is forced on because Update does nothing without it, and the borrowed settings are restored
    // afterwards.
    if (startupTime != 0.0f)
    {
        const float step = startupTime * 0.001f;
        const uint32_t savedFlags = dwflags;
        const bool savedMode = fixedStepMode;
        const float savedStep = fixedStep;
        dwflags |= 1u;
        fixedStepMode = true;
        fixedStep = step;
        for (int32_t i = 1; float(i) * step <= startupTime && i <= 1001; ++i)
            Process();
        dwflags = savedFlags;
        fixedStepMode = savedMode;
        fixedStep = savedStep;
    }
    return true;
}

void ZPParticlesSystem::UpdateBounds()
{
    // The corners start inside out, so the first live particle sets both.
    Vector3 lo(1e20f, 1e20f, 1e20f), hi(-1e20f, -1e20f, -1e20f);
    hasLive = false;
    const uint32_t count = RecordCount();
    for (uint32_t i = 0; i < count; ++i)
    {
        const ParticleRecord& record = particles[i];
        if (!record.alive)
            continue;
        hasLive = true;
        const Vector3 p =
            (psFlags & PS_LOCAL_SPACE) ? Vec3TransformPoint(record.drawPosition, worldMatrix) : record.drawPosition;
        // The margin is the full size, not half, so the quad fits however it is turned. Size 10
        // with ratio 2 gives 20, while the quad's half diagonal is about 11.2.
        const float e = record.ratio > 1.0f ? std::fabs(record.size * record.ratio) : std::fabs(record.size);
        lo = Vector3(std::fmin(lo.x, p.x - e), std::fmin(lo.y, p.y - e), std::fmin(lo.z, p.z - e));
        hi = Vector3(std::fmax(hi.x, p.x + e), std::fmax(hi.y, p.y + e), std::fmax(hi.z, p.z + e));
    }
    // Without live particles the box shrinks to the emitter's origin instead of keeping the
    // inside-out corners.
    if (!hasLive)
        lo = hi = worldMatrix.GetRow(3);
    worldBox.SetMinMax(lo, hi);
}

// Samples the surface of the picked object by casting rays along z through random places in its
// bounding box. With no valid object or box, the list keeps its zero vectors.
void ZPParticlesSystem::BuildSurfacePoints()
{
    const uint32_t count = surfacePointCount > 0 ? std::min<uint32_t>(uint32_t(surfacePointCount), PARTICLES_MAX_CAPACITY) : 0;
    surfacePoints.assign(count, Vector3());
    ZPIGObject* picked = g_kernel && g_kernel->IsObjectValid(pickedObject) ? ZPIGObject::FromUid(pickedObject) : nullptr;
    if (!picked)
        return;
    OrientedBox box;
    if (!picked->GetObb(box))
        return;
    const Vector3 lo = box.worldCentre - box.worldExtents, hi = box.worldCentre + box.worldExtents;
    // An object that no ray hits would keep the sampling going for ever: a
    // point gives up after this many misses and the points found stay.
    constexpr int32_t kMissesPerPoint = 64;
    uint32_t found = 0;
    for (; found < count; ++found)
    {
        bool hit = false;
        for (int32_t attempt = 0; attempt < kMissesPerPoint && !hit; ++attempt)
        {
            const float x = lo.x + float(crt_rand()) * (hi.x - lo.x) / 32767.0f;
            const float y = lo.y + float(crt_rand()) * (hi.y - lo.y) / 32767.0f;
            // The ray starts and ends one unit outside the box, so the surface lies between its
            // ends. A result of -1 is a miss; otherwise it is the distance from the start: with
            // hi.z 10 and h 4 the point lies at z 7.
            const float h = picked->RayHitDistance(Vector3(x, y, hi.z + 1.0f), Vector3(x, y, lo.z - 1.0f), nullptr);
            if (h == -1.0f)
                continue;
            surfacePoints[found] = Vector3(x, y, hi.z + 1.0f - h);
            hit = true;
        }
        // One point without a hit ends the whole search, and the resize below drops the unused
        // places.
        if (!hit)
            break;
    }
    surfacePoints.resize(found);
}
