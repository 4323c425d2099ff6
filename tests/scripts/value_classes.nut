// Vector3 lengths and operators.
local v = orrery.Vector3();
CheckEqual(v.x, 0.0);
v.x = 3; v.y = 4; v.z = 12;
CheckClose(v.Length(), 13.0, 1e-5);
CheckClose(v.LengthSq(), 169.0, 1e-4);
CheckClose(v.LengthXY(), 5.0, 1e-5);
CheckClose(v.LengthZXSq(), 153.0, 1e-4);
CheckClose(v.LengthYZSq(), 160.0, 1e-4);
CheckClose(v.LengthXYSq(), 25.0, 1e-4);

local a = orrery.Vector3(); a.x = 1; a.y = 2; a.z = 3;
local b = orrery.Vector3(); b.x = 10; b.y = 20; b.z = 30;
local sum = a + b;
CheckEqual(sum instanceof orrery.Vector3, true);
CheckEqual(sum.x + "," + sum.y + "," + sum.z, "11,22,33");
CheckEqual(a.x + "," + b.x, "1,10");
local difference = b - a;
CheckEqual(difference.z, 27.0);
a.Mul(2);
CheckEqual(a.x + "," + a.y + "," + a.z, "2,4,6");
a.Div(4);
CheckEqual(a.y, 1.0);
a.Set(b);
CheckEqual(a.z, 30.0);
b.x = 0; b.y = 0; b.z = 5;
b.Normalize();
CheckClose(b.z, 1.0, 1e-6);

// A clone copies the fields; the copy is a separate value.
local copy = clone a;
copy.x = -1;
CheckEqual(a.x, 10.0);

// IndexVector3 inherits Vector3.
local iv = orrery.IndexVector3();
CheckEqual(iv.index, 0);
iv.index = 7; iv.x = 3; iv.y = 4;
CheckEqual(iv.index, 7);
CheckClose(iv.LengthXY(), 5.0, 1e-6);
CheckEqual(iv instanceof orrery.Vector3, true);

// Matrix: translation then rotation, in the row-vector order.
local m = orrery.Matrix();
m.SetIdentity();
m.Translate(1, 2, 3);
local t = orrery.Vector3();
m.GetTranslation(t);
CheckEqual(t.x + "," + t.y + "," + t.z, "1,2,3");
local origin = orrery.Vector3();
m.Vec3Transform(origin);
CheckEqual(origin.x + "," + origin.y + "," + origin.z, "1,2,3");

// The rotation comes after the translation, so it turns the translation too: yaw turns x
// towards -z.
m.SetTranslation(1, 0, 0);
m.Rotate(PI / 2, 0, 0);
m.GetTranslation(t);
CheckClose(t.x, 0.0, 1e-6);
CheckClose(t.z, -1.0, 1e-6);

local n = orrery.Matrix();
n.SetScaling(2, 2, 2);
n.Multiply(m);
local p = orrery.Vector3(); p.x = 1;
n.Vec3Transform(p);
CheckClose(p.z, -3.0, 1e-5);
n.Inverse();
n.Vec3Transform(p);
CheckClose(p.x, 1.0, 1e-5);
CheckClose(p.z, 0.0, 1e-5);

local s = orrery.Matrix();
s.Set(n);
local d = orrery.D3DMatrix();
s.Set(d);
s.GetTranslation(t);
CheckEqual(t.x, 0.0);

// Rect edges.
local r = orrery.Rect();
CheckEqual(r.left + r.top + r.right + r.bottom, 0.0);
r.right = 1.5;
CheckEqual(r.right, 1.5);
