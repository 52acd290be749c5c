// A backup's name ends in the local time of the save that made it:
// <file>.backup.YYYY-MM-DD-HH-mm-ss.SSS
const stamp = /\.backup\.(\d{4})-(\d{2})-(\d{2})-(\d{2})-(\d{2})-(\d{2})\.(\d{3})$/;

export function backupTime(name: string): string {
  const m = stamp.exec(name);
  if (!m) return name;
  const [, y, mo, d, h, mi, s] = m;
  return `${y}-${mo}-${d} ${h}:${mi}:${s}`;
}
