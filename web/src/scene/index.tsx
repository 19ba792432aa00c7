// The animated production-line picture of the sign-in page (Part 7.3).
// Placeholder export so that the page can import it; the real picture is
// built behind this component.
export function ProductionLine() {
  return null;
}
