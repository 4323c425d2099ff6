/*
 * Implements the helper library's matrix, quaternion and vector math for row vectors: a point
 * transforms as v * M, and A * B applies A first. Every function writes through out and returns
 * it. Each result is computed in full before the single assignment to out, so out may be one of
 * the inputs. Composite builders chain the elementary ones with operator*, and D3DXMatrixInverse
 * leaves the cofactor work to MatrixAdjugate.
 */
#include "host/d3d9/D3DXMath.h"

#include <cmath>

#include "host/d3d9/MatrixAdjugate.h"

D3DXMATRIX D3DXMATRIX::operator*(const D3DXMATRIX& right) const
{
    D3DXMATRIX product;
    D3DXMatrixMultiply(&product, this, &right);
    return product;
}

D3DXMATRIX& D3DXMATRIX::operator*=(const D3DXMATRIX& right)
{
    // Passing this as both out and left works because D3DXMatrixMultiply builds the product in a
    // local first.
    D3DXMatrixMultiply(this, this, &right);
    return *this;
}

bool D3DXMATRIX::operator==(const D3DXMATRIX& right) const
{
    // Compares all sixteen floats exactly, so a matrix holding a NaN is unequal even to itself.
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            if (m[r][c] != right.m[r][c]) {
                return false;
            }
        }
    }
    return true;
}

D3DXMATRIX* D3DXMatrixIdentity(D3DXMATRIX* out)
{
    *out = D3DXMATRIX(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    return out;
}

D3DXMATRIX* D3DXMatrixMultiply(D3DXMATRIX* out, const D3DXMATRIX* left, const D3DXMATRIX* right)
{
    D3DXMATRIX product;
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            // Entry (r, c) is row r of left dotted with column c of right. For example, a
            // translation by (1,2,3) times a scaling by 2 has the bottom row (2,4,6,1).
            product.m[r][c] = left->m[r][0] * right->m[0][c] + left->m[r][1] * right->m[1][c] +
                              left->m[r][2] * right->m[2][c] + left->m[r][3] * right->m[3][c];
        }
    }
    *out = product;
    return out;
}

D3DXMATRIX* D3DXMatrixScaling(D3DXMATRIX* out, float sx, float sy, float sz)
{
    *out = D3DXMATRIX(sx, 0, 0, 0, 0, sy, 0, 0, 0, 0, sz, 0, 0, 0, 0, 1);
    return out;
}

// The offset sits in the bottom row because points are row vectors: (x0, y0, z0, 1) * M adds (x,
// y, z).
D3DXMATRIX* D3DXMatrixTranslation(D3DXMATRIX* out, float x, float y, float z)
{
    *out = D3DXMATRIX(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1);
    return out;
}

// With angle pi/2, the y axis (0,1,0) maps to (0,0,1).
D3DXMATRIX* D3DXMatrixRotationX(D3DXMATRIX* out, float angle)
{
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    *out = D3DXMATRIX(1, 0, 0, 0, 0, c, s, 0, 0, -s, c, 0, 0, 0, 0, 1);
    return out;
}

D3DXMATRIX* D3DXMatrixRotationY(D3DXMATRIX* out, float angle)
{
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    *out = D3DXMATRIX(c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 0, 0, 0, 1);
    return out;
}

// With angle pi/2, the x axis (1,0,0) maps to (0,1,0).
D3DXMATRIX* D3DXMatrixRotationZ(D3DXMATRIX* out, float angle)
{
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    *out = D3DXMATRIX(c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    return out;
}

D3DXMATRIX* D3DXMatrixRotationYawPitchRoll(D3DXMATRIX* out, float yaw, float pitch, float roll)
{
    D3DXMATRIX rollMatrix;
    D3DXMATRIX pitchMatrix;
    D3DXMATRIX yawMatrix;
    D3DXMatrixRotationZ(&rollMatrix, roll);
    D3DXMatrixRotationX(&pitchMatrix, pitch);
    D3DXMatrixRotationY(&yawMatrix, yaw);
    *out = rollMatrix * pitchMatrix * yawMatrix;
    return out;
}

// The formula assumes a unit quaternion and does not normalise q. For example, (0, 0, 0.7071,
// 0.7071) gives the same matrix as D3DXMatrixRotationZ at pi/2.
D3DXMATRIX* D3DXMatrixRotationQuaternion(D3DXMATRIX* out, const D3DXQUATERNION* q)
{
    const float x = q->x;
    const float y = q->y;
    const float z = q->z;
    const float w = q->w;
    *out = D3DXMATRIX(1 - 2 * (y * y + z * z), 2 * (x * y + z * w), 2 * (x * z - y * w), 0,  //
                      2 * (x * y - z * w), 1 - 2 * (x * x + z * z), 2 * (y * z + x * w), 0,  //
                      2 * (x * z + y * w), 2 * (y * z - x * w), 1 - 2 * (x * x + y * y), 0,  //
                      0, 0, 0, 1);
    return out;
}

D3DXMATRIX* D3DXMatrixTransformation(D3DXMATRIX* out, const D3DXVECTOR3* scalingCenter,
                                     const D3DXQUATERNION* scalingRotation, const D3DXVECTOR3* scaling,
                                     const D3DXVECTOR3* rotationCenter, const D3DXQUATERNION* rotation,
                                     const D3DXVECTOR3* translation)
{
    // Starting from identity means that when scaling, rotation and translation are all null, the
    // result is the identity.
    D3DXMATRIX result;
    D3DXMatrixIdentity(&result);
    D3DXMATRIX step;
    if (scaling) {
        D3DXMATRIX scalingFrame;  // moves the scaling centre to the origin and the axes into place
        D3DXMatrixIdentity(&scalingFrame);
        if (scalingCenter) {
            D3DXMatrixTranslation(&scalingFrame, -scalingCenter->x, -scalingCenter->y, -scalingCenter->z);
        }
        if (scalingRotation) {
            D3DXMATRIX turn;
            D3DXMatrixRotationQuaternion(&turn, scalingRotation);
            D3DXMATRIX unturn;
            D3DXMatrixTranspose(&unturn, &turn);
            // The transpose of a rotation matrix is its inverse, so this step undoes
            // scalingRotation before the axis-aligned scale.
            scalingFrame *= unturn;
        }
        D3DXMATRIX back;
        // back undoes scalingFrame, so the scale acts in that frame and the scaling centre maps to
        // itself.
        D3DXMatrixInverse(&back, nullptr, &scalingFrame);
        D3DXMatrixScaling(&step, scaling->x, scaling->y, scaling->z);
        // Example: with centre (1,0,0), scaling 2 and no rotation, the point (2,0,0) moves to
        // (1,0,0), scales to (2,0,0) and moves back to (3,0,0).
        result = scalingFrame * step * back;
    }
    if (rotation) {
        D3DXMATRIX turn;
        D3DXMatrixRotationQuaternion(&turn, rotation);
        if (rotationCenter) {
            D3DXMATRIX toOrigin;
            D3DXMATRIX fromOrigin;
            D3DXMatrixTranslation(&toOrigin, -rotationCenter->x, -rotationCenter->y, -rotationCenter->z);
            D3DXMatrixTranslation(&fromOrigin, rotationCenter->x, rotationCenter->y, rotationCenter->z);
            // Translating to the origin, turning and translating back keeps rotationCenter fixed.
            turn = toOrigin * turn * fromOrigin;
        }
        result *= turn;
    }
    if (translation) {
        D3DXMatrixTranslation(&step, translation->x, translation->y, translation->z);
        result *= step;
    }
    *out = result;
    return out;
}

D3DXMATRIX* D3DXMatrixInverse(D3DXMATRIX* out, float* determinant, const D3DXMATRIX* matrix)
{
    // Cofactor expansion in double, so that near-singular matrices keep their precision.
    double a[16];
    for (int i = 0; i < 16; ++i) {
        a[i] = matrix->m[i / 4][i % 4];
    }
    double inv[16];
    const double det = Host::MatrixAdjugate(a, inv);
    // The determinant is written even when it is zero, so a caller can recognise a singular
    // matrix.
    if (determinant) {
        *determinant = static_cast<float>(det);
    }
    // Only an exact zero counts as singular; a tiny nonzero determinant still divides and can give
    // very large entries.
    if (det == 0.0) {
        return nullptr;
    }
    for (int i = 0; i < 16; ++i) {
        out->m[i / 4][i % 4] = static_cast<float>(inv[i] / det);
    }
    return out;
}

D3DXMATRIX* D3DXMatrixTranspose(D3DXMATRIX* out, const D3DXMATRIX* matrix)
{
    D3DXMATRIX transposed;
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            transposed.m[r][c] = matrix->m[c][r];
        }
    }
    *out = transposed;
    return out;
}

// The three axes become the columns, so a world point times the result is projected onto them. The
// bottom row holds minus each axis dotted with eye, which sends eye to the origin.
D3DXMATRIX* D3DXMatrixLookAtLH(D3DXMATRIX* out, const D3DXVECTOR3* eye, const D3DXVECTOR3* at,
                               const D3DXVECTOR3* up)
{
    // The view's z axis points from eye toward at. When eye equals at this axis is zero, and
    // D3DXVec3Normalize keeps it zero.
    D3DXVECTOR3 zAxis{at->x - eye->x, at->y - eye->y, at->z - eye->z};
    D3DXVec3Normalize(&zAxis, &zAxis);
    D3DXVECTOR3 xAxis;
    // up cross z gives x; then z cross x gives a y that already has unit length when up is not
    // parallel to the view direction, so y is not normalised.
    D3DXVec3Cross(&xAxis, up, &zAxis);
    D3DXVec3Normalize(&xAxis, &xAxis);
    D3DXVECTOR3 yAxis;
    D3DXVec3Cross(&yAxis, &zAxis, &xAxis);
    *out = D3DXMATRIX(xAxis.x, yAxis.x, zAxis.x, 0,  //
                      xAxis.y, yAxis.y, zAxis.y, 0,  //
                      xAxis.z, yAxis.z, zAxis.z, 0,  //
                      -D3DXVec3Dot(&xAxis, eye), -D3DXVec3Dot(&yAxis, eye), -D3DXVec3Dot(&zAxis, eye), 1);
    return out;
}

D3DXMATRIX* D3DXMatrixPerspectiveFovLH(D3DXMATRIX* out, float fovY, float aspect, float zNear, float zFar)
{
    // Example: fovY pi/2 gives yScale 1, and aspect 2 then gives xScale 0.5.
    const float yScale = 1.0f / std::tan(fovY / 2);
    const float xScale = yScale / aspect;
    // After the divide by w, which the 1 in row 2, column 3 sets to view-space z, zNear maps to 0
    // and zFar to 1. Example with zNear 1 and zFar 101: depthScale is 1.01, so z = 1 gives (1.01 -
    // 1.01)/1 = 0 and z = 101 gives (102.01 - 1.01)/101 = 1.
    const float depthScale = zFar / (zFar - zNear);
    *out = D3DXMATRIX(xScale, 0, 0, 0, 0, yScale, 0, 0, 0, 0, depthScale, 1, 0, 0, -zNear * depthScale, 0);
    return out;
}

D3DXQUATERNION* D3DXQuaternionMultiply(D3DXQUATERNION* out, const D3DXQUATERNION* q1, const D3DXQUATERNION* q2)
{
    // a is q2 and b is q1, so the expression below is the Hamilton product a b.
    const D3DXQUATERNION a = *q2;
    const D3DXQUATERNION b = *q1;
    *out = D3DXQUATERNION{a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,  //
                          a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,  //
                          a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w,  //
                          a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
    return out;
}

D3DXQUATERNION* D3DXQuaternionSlerp(D3DXQUATERNION* out, const D3DXQUATERNION* q1, const D3DXQUATERNION* q2,
                                    float t)
{
    float cosine = q1->x * q2->x + q1->y * q2->y + q1->z * q2->z + q1->w * q2->w;
    float sign = 1.0f;
    // Negating the cosine, and later q2's weight, replaces q2 by -q2. That is the same rotation,
    // and its four-dimensional angle to q1 is at most 90 degrees.
    if (cosine < 0.0f) {
        cosine = -cosine;
        sign = -1.0f;
    }
    float weight1 = 1.0f - t;
    float weight2 = t;
    // Nearly equal rotations: the linear blend is exact enough and avoids dividing by sin(0).
    if (cosine < 0.9999f) {
        // Example: cosine 0 (angle pi/2) with t = 0.5 gives both weights sin(pi/4)/1, about 0.707.
        const float angle = std::acos(cosine);
        const float sine = std::sin(angle);
        weight1 = std::sin((1.0f - t) * angle) / sine;
        weight2 = std::sin(t * angle) / sine;
    }
    weight2 *= sign;
    *out = D3DXQUATERNION{weight1 * q1->x + weight2 * q2->x, weight1 * q1->y + weight2 * q2->y,
                          weight1 * q1->z + weight2 * q2->z, weight1 * q1->w + weight2 * q2->w};
    return out;
}

D3DXQUATERNION* D3DXQuaternionNormalize(D3DXQUATERNION* out, const D3DXQUATERNION* q)
{
    const float length = std::sqrt(q->x * q->x + q->y * q->y + q->z * q->z + q->w * q->w);
    // A zero quaternion gives all zeros, w included, not the identity.
    if (length == 0.0f) {
        *out = D3DXQUATERNION{};
        return out;
    }
    *out = D3DXQUATERNION{q->x / length, q->y / length, q->z / length, q->w / length};
    return out;
}

D3DXVECTOR3* D3DXVec3Normalize(D3DXVECTOR3* out, const D3DXVECTOR3* v)
{
    const float length = D3DXVec3Length(v);
    if (length == 0.0f) {
        *out = D3DXVECTOR3{};
        return out;
    }
    *out = D3DXVECTOR3{v->x / length, v->y / length, v->z / length};
    return out;
}

D3DXVECTOR4* D3DXVec3Transform(D3DXVECTOR4* out, const D3DXVECTOR3* v, const D3DXMATRIX* m)
{
    const D3DXVECTOR4 result{v->x * m->m[0][0] + v->y * m->m[1][0] + v->z * m->m[2][0] + m->m[3][0],
                             v->x * m->m[0][1] + v->y * m->m[1][1] + v->z * m->m[2][1] + m->m[3][1],
                             v->x * m->m[0][2] + v->y * m->m[1][2] + v->z * m->m[2][2] + m->m[3][2],
                             v->x * m->m[0][3] + v->y * m->m[1][3] + v->z * m->m[2][3] + m->m[3][3]};
    *out = result;
    return out;
}

D3DXVECTOR3* D3DXVec3TransformCoord(D3DXVECTOR3* out, const D3DXVECTOR3* v, const D3DXMATRIX* m)
{
    D3DXVECTOR4 transformed;
    D3DXVec3Transform(&transformed, v, m);
    // A w of exactly zero gives the zero vector instead of dividing by zero.
    const float scale = transformed.w != 0.0f ? 1.0f / transformed.w : 0.0f;
    *out = D3DXVECTOR3{transformed.x * scale, transformed.y * scale, transformed.z * scale};
    return out;
}

// Example: (1,0,0) cross (0,1,0) gives (0,0,1).
D3DXVECTOR3* D3DXVec3Cross(D3DXVECTOR3* out, const D3DXVECTOR3* a, const D3DXVECTOR3* b)
{
    *out = D3DXVECTOR3{a->y * b->z - a->z * b->y, a->z * b->x - a->x * b->z, a->x * b->y - a->y * b->x};
    return out;
}

float D3DXVec3Dot(const D3DXVECTOR3* a, const D3DXVECTOR3* b)
{
    return a->x * b->x + a->y * b->y + a->z * b->z;
}

float D3DXVec3Length(const D3DXVECTOR3* v)
{
    return std::sqrt(D3DXVec3Dot(v, v));
}
